// The one rule by which lq-widget and lq-widget-desktop decide whether a
// window is worth trying, before any toolkit is loaded.
#pragma once

namespace lq {

// True when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set and not empty:
// a display, or a toolkit platform that needs none (offscreen). Only then is
// the toolkit tried, in a child process, so that a run where nothing names a
// display loads no toolkit at all.
bool environmentNamesDisplay();

// Whether `probe`, run in a child with its output silenced, exits 0: the
// toolkit ends a process whose display it cannot open, so only a child may
// ask. False when nothing names a display (no child is started then).
bool displayProbeSucceeds(void (*probe)(const void* context), const void* context);

}  // namespace lq
