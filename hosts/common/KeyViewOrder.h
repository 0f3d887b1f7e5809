// The order in which the keyboard reaches the widget's controls, shared by the
// screen hosts so that Tab and Shift-Tab go the same way in each of them.
#pragma once

#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace lq {

// Every control a person could see, in hierarchy order (depth first): not
// hidden, with no hidden ancestor, and not squeezed away (its frame, clipped
// by each ancestor's, is not empty, so a row whose height constraint is 0
// shows nothing). Views inside a control are part of it and are not listed.
std::vector<Control*> shownControls(const Window& window);

// The shown, enabled controls the keyboard can reach, in hierarchy order:
// text fields that accept the focus, buttons and check boxes, segmented
// controls, pop-up buttons and date pickers. Labels are left out.
std::vector<Control*> fullKeyViewOrder(const Window& window);

// The control after (`direction` 1) or before (-1) `from` in `order`, wrapping
// around; from a control not in the order, the first or the last one. Null
// when the order is empty.
Control* nextInKeyViewOrder(const std::vector<Control*>& order, const View* from, int direction);

}  // namespace lq
