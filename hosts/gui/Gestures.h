// The one way the desktop host's widgets act on the widget: a gesture on the
// extension host, after which the window mirrors the model again.
#pragma once

#include <functional>

#include "hosts/common/ExtensionHost.h"

namespace lq::gui {

class GestureSink {
 public:
  virtual ~GestureSink() = default;
  // Runs `gesture` (a person's action through the extension host), then
  // mirrors the model. Gestures that arrive while mirroring are dropped: they
  // are echoes of the mirroring itself, not a person's doing.
  virtual void perform(const std::function<Outcome(ExtensionHost&)>& gesture) = 0;
  virtual ExtensionHost& host() = 0;
  // Moves the keyboard focus one step along the widget's full key order (1
  // forward, -1 back) from `from`, which may be null: into a field through the
  // host, to any other control by Qt's focus. From the field being edited,
  // Shift-Tab's command is offered to the field's delegate first; the field
  // may refuse to end its editing and keep the focus.
  virtual void moveKeyFocus(int direction, View* from) = 0;
  // Presses the form's Cancel button (its key equivalent is Escape) when it is shown.
  virtual void pressCancel() = 0;
  virtual bool isMirroring() const = 0;
};

}  // namespace lq::gui
