// Implements the keyboard order of the widget's controls that the screen hosts share.
#include "hosts/common/KeyViewOrder.h"

#include <algorithm>

#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"

namespace lq {

namespace {

// Each level passes down only the part of its rectangle that its ancestors leave visible, so a
// branch ends at the first view that lies wholly outside one of them. The pointers put in the list
// are borrowed from the view tree and last no longer than their views.
void collect(View* view, const Rect& clip, std::vector<Control*>& out) {
  if (view->isHidden()) return;
  Rect rect = view->frameInWindow().intersection(clip);
  if (rect.isEmpty()) return;
  if (auto* control = dynamic_cast<Control*>(view)) {
    out.push_back(control);
    return;
  }
  for (const auto& sub : view->subviews()) collect(sub.get(), rect, out);
}

// A text field is judged by its own answer alone, before the class tests. A control of a class not
// named here is skipped by Tab, so a new kind of control must be added to the list.
bool reachable(const Control* control) {
  if (!control->isEnabled()) return false;
  if (const auto* field = dynamic_cast<const TextField*>(control)) return field->acceptsFirstResponder();
  return dynamic_cast<const Button*>(control) != nullptr || dynamic_cast<const SegmentedControl*>(control) != nullptr ||
         dynamic_cast<const PopUpButton*>(control) != nullptr || dynamic_cast<const DatePicker*>(control) != nullptr;
}

}  // namespace

std::vector<Control*> shownControls(const Window& window) {
  std::vector<Control*> shown;
  View* content = window.contentView();
  if (content != nullptr) collect(content, content->frameInWindow(), shown);
  return shown;
}

std::vector<Control*> fullKeyViewOrder(const Window& window) {
  std::vector<Control*> order = shownControls(window);
  std::erase_if(order, [](const Control* control) { return !reachable(control); });
  return order;
}

Control* nextInKeyViewOrder(const std::vector<Control*>& order, const View* from, int direction) {
  if (order.empty()) return nullptr;
  auto count = static_cast<std::ptrdiff_t>(order.size());
  auto found = std::find(order.begin(), order.end(), from);
  // With three controls, going back from the first gives (0 - 1 + 3) % 3 = 2, the last. Without
  // the added count the remainder would be -1, which the cast below would turn into a huge index.
  std::ptrdiff_t index =
      found == order.end() ? (direction > 0 ? 0 : count - 1) : ((found - order.begin()) + direction + count) % count;
  return order[static_cast<std::size_t>(index)];
}

}  // namespace lq
