// Views: hierarchy, hidden flags, appearances and the recorded drawing.
#include "platform/ui/View.h"

#include "platform/ui/TouchBar.h"
#include "platform/ui/Window.h"

namespace lq {

// Responder -----------------------------------------------------------------

Responder::~Responder() = default;

// The flag is set before makeTouchBar runs, so a null answer is remembered too and a nested call
// gets null instead of recursing.
TouchBar* Responder::touchBar() {
  if (!touchBarMade_) {
    touchBarMade_ = true;
    touchBar_ = makeTouchBar();
  }
  return touchBar_.get();
}

// GraphicsContext -----------------------------------------------------------

void GraphicsContext::fillRect(const Rect& rect) {
  Rect inWindow = rect;
  // A rect at (5, 5) in a view whose window origin is (10, 20) is recorded at (15, 25).
  inWindow.origin.x += offset_.x;
  inWindow.origin.y += offset_.y;
  painted_.push_back(PaintedRect{currentView_, inWindow, fill_});
}

// View -----------------------------------------------------------------------

View::View() = default;
View::~View() = default;

View* View::addSubview(std::unique_ptr<View> view) {
  // Taken before the move below empties `view`; subviews_ then keeps the object alive.
  View* raw = view.get();
  raw->superview_ = this;
  raw->attachToWindow(window_);
  subviews_.push_back(std::move(view));
  didChange("subviews");
  return raw;
}

// Recurses so that a subtree built before it had a window receives one, with its change sink, when
// its root is attached.
void View::attachToWindow(Window* window) {
  window_ = window;
  setChangeSink(window);
  for (auto& sub : subviews_) sub->attachToWindow(window);
}

void View::setFrame(const Rect& frame) {
  if (frame_ == frame) return;
  frame_ = frame;
  didChange("frame");
}

Rect View::frameInWindow() const {
  Rect result = frame_;
  // Each frame is relative to its superview, so origins add up: 5 inside 10 gives 15.
  for (View* up = superview_; up != nullptr; up = up->superview_) {
    result.origin.x += up->frame_.origin.x;
    result.origin.y += up->frame_.origin.y;
  }
  return result;
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  didChange("hidden");
  // The flag is already set here, so the window sees the view as hidden.
  if (hidden && window_ != nullptr) window_->viewDidHide(this);
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v->hidden_) return true;
  }
  return false;
}

void View::setAppearance(std::string name) {
  if (appearance_ == name) return;
  appearance_ = std::move(name);
  didChange("appearance");
}

std::string View::effectiveAppearance() const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    // An empty name means the view inherits.
    if (!v->appearance_.empty()) return v->appearance_;
  }
  return AppearanceNameAqua;
}

void View::drawRect(const Rect&, GraphicsContext&) {}

void View::display(const Rect& dirtyRect, GraphicsContext& context) {
  if (hidden_) return;
  Rect inWindow = frameInWindow();
  Rect dirty = inWindow.intersection(dirtyRect);
  if (dirty.isEmpty()) return;
  context.currentView_ = identifier();
  context.offset_ = inWindow.origin;
  // A view at x 10 with dirty area starting at x 50 is asked to draw from x 40.
  Rect local = dirty;
  local.origin.x -= inWindow.origin.x;
  local.origin.y -= inWindow.origin.y;
  // Drawn before the subviews, whose rectangles therefore land later in the record, on top. The
  // fill colour carries over from earlier drawing, so drawRect sets its own.
  drawRect(local, context);
  for (auto& sub : subviews_) sub->display(dirty, context);
}

}  // namespace lq
