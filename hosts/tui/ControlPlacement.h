// Where each shown control of the widget goes on a character grid: the rows
// of the form become lines in their vertical order, controls side by side
// share a line, and points become columns.
#pragma once

#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace lq::tui {

struct PlacedControl {
  Control* control = nullptr;
  int line = 0;    // 0-based, from the widget's top
  int column = 0;  // 0-based, from the widget's left
  int width = 1;   // columns, at least 1
  // The columns its text may fill: its width, less one when another control
  // on its line starts right after it (or inside it), so the two never touch.
  int textWidth = 1;
};

struct Placement {
  std::vector<PlacedControl> controls;  // in hierarchy order (depth first)
  int lineCount = 0;
  const PlacedControl* find(const View* view) const;
};

// A vertical gap of at least this many points between two rows shows as an empty line.
inline constexpr double BlankLineGap = 14;

// Places every control that a person could see: not hidden, with no hidden
// ancestor, and not squeezed away (its frame, clipped by each ancestor's, is
// not empty, so a row whose height constraint is 0 shows nothing). Controls
// whose vertical spans overlap share a line. `contentWidth` points span `columns` columns.
Placement placeControls(const Window& window, double contentWidth, int columns);

}  // namespace lq::tui
