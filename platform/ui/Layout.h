// A loaded layout: the window with its view hierarchy, the layout's
// constraints, and the stacking that turns constraint constants into frames.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"

namespace lq {

class Layout {
 public:
  Layout();
  ~Layout();

  Window& window() { return *window_; }
  const Window& window() const { return *window_; }
  LayoutConstraint* constraintNamed(std::string_view name) const;
  const std::vector<std::unique_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  // Every named view in hierarchy order.
  std::vector<View*> namedViews() const;

  // Recomputes every frame from the current constants (a layout pass). The
  // views are stacked as the layout file describes; a row whose height
  // constraint is 0 takes no room, and the window's height follows.
  void layoutSubtree();
  Size contentSize() const { return contentSize_; }

  struct Rule;

 private:
  friend struct LayoutBuilder;
  Rule* ruleOf(const View* view) const;
  Size measure(View* view);
  void place(View* view, const Rect& frame);

  std::unique_ptr<Window> window_;
  std::vector<std::unique_ptr<LayoutConstraint>> constraints_;
  std::vector<std::unique_ptr<Rule>> rules_;
  std::unordered_map<const View*, Rule*> ruleByView_;
  double width_ = 0;
  Size contentSize_;
};

struct LayoutLoadResult {
  std::unique_ptr<Layout> layout;
  std::string error;  // empty on success
};

// Builds the layout described by `json`, connecting outlets, actions and
// delegates to `owner` by name. Fails with a message naming the place in the
// file for: malformed JSON, an unknown class, an unknown or repeated outlet, an
// outlet of `owner` left unconnected, an unknown action, a delegate or cell on
// a control that cannot take one, a constraint name that is not declared, and
// a tag used twice where tags tell controls apart (among editable text fields
// and combo boxes, and among pop-up buttons; the default tag 0 counts).
LayoutLoadResult loadLayout(std::string_view json, ViewController& owner, const ClassRegistry& registry);
LayoutLoadResult loadLayoutFile(const std::filesystem::path& path, ViewController& owner,
                                const ClassRegistry& registry);

}  // namespace lq
