// Implements the mapping of the widget's laid-out frames onto terminal lines and columns.
#include "hosts/tui/ControlPlacement.h"

#include <algorithm>
#include <cmath>

namespace lq::tui {

namespace {

// Works in two steps: collect walks the view tree and keeps the visible controls with their
// clipped frames, then placeControls derives lines from the vertical spans and columns from the
// horizontal ones. The order field ties them together, as it is a control's index in the collected
// list and survives sorting by top edge.
struct Shown {
  Control* control;
  Rect rect;  // clipped, in window coordinates
  std::size_t order;
};

// A hidden or fully clipped view ends the walk for its whole subtree, and a control's own subviews
// are not visited.
void collect(View* view, const Rect& clip, std::vector<Shown>& out) {
  if (view->isHidden()) return;
  Rect rect = view->frameInWindow().intersection(clip);
  if (rect.isEmpty()) return;
  if (auto* control = dynamic_cast<Control*>(view)) {
    out.push_back(Shown{control, rect, out.size()});
    return;
  }
  for (const auto& sub : view->subviews()) collect(sub.get(), rect, out);
}

}  // namespace

// The answer points into controls and is good as long as that vector is unchanged.
const PlacedControl* Placement::find(const View* view) const {
  for (const PlacedControl& placed : controls) {
    if (placed.control == view) return &placed;
  }
  return nullptr;
}

Placement placeControls(const Window& window, double contentWidth, int columns) {
  Placement placement;
  View* content = window.contentView();
  if (content == nullptr || contentWidth <= 0 || columns <= 0) return placement;
  std::vector<Shown> shown;
  collect(content, content->frameInWindow(), shown);

  std::vector<Shown> byTop = shown;
  std::stable_sort(byTop.begin(), byTop.end(),
                   [](const Shown& a, const Shown& b) { return a.rect.minY() < b.rect.minY(); });
  std::vector<int> lineOf(shown.size(), 0);
  int line = -1;
  double lineBottom = 0;
  for (const Shown& item : byTop) {
    if (line < 0) {
      line = 0;
      lineBottom = item.rect.maxY();
    } else if (item.rect.minY() >= lineBottom) {
      // With spans 0-20, 5-25, 30-50 and 70-90, the lines are 0, 0, 1 and 3: the last gap of 20
      // reaches BlankLineGap.
      line += item.rect.minY() - lineBottom >= BlankLineGap ? 2 : 1;
      lineBottom = item.rect.maxY();
    } else {
      lineBottom = std::max(lineBottom, item.rect.maxY());
    }
    lineOf[item.order] = line;
  }

  double scale = columns / contentWidth;
  for (const Shown& item : shown) {
    int first = static_cast<int>(std::lround(item.rect.minX() * scale));
    int last = static_cast<int>(std::lround(item.rect.maxX() * scale));
    first = std::clamp(first, 0, columns - 1);
    // Keeps even the narrowest control one column wide.
    last = std::clamp(last, first + 1, columns);
    placement.controls.push_back(PlacedControl{item.control, lineOf[item.order], first, last - first});
  }
  for (PlacedControl& placed : placement.controls) {
    placed.textWidth = placed.width;
    for (const PlacedControl& other : placement.controls) {
      int offset = other.column - placed.column;
      // A neighbour at offset 10 from a control 10 wide leaves 9 columns for text; at 11 it
      // changes nothing.
      if (&other == &placed || other.line != placed.line || offset <= 0 || offset > placed.width) continue;
      placed.textWidth = std::min(placed.textWidth, offset - 1);
    }
  }
  placement.lineCount = line + 1;
  return placement;
}

}  // namespace lq::tui
