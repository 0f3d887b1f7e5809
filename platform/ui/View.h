// Responders and views: the hierarchy a layout builds, with hidden flags,
// appearances, frames and a drawing hook that records what a view paints.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Object.h"
#include "platform/ui/Style.h"
#include "platform/ui/TouchBar.h"

namespace lq {

class Window;

// Something that can hold the keyboard focus of a window.
class Responder : public Object {
 public:
  ~Responder() override;

  virtual bool acceptsFirstResponder() const { return false; }
  // Called by the window when it makes this object its first responder; false
  // refuses and leaves the window itself as first responder. Subclasses that
  // override it call the base first.
  virtual bool becomeFirstResponder() { return true; }
  // Called by the window before the focus leaves; false keeps the focus here.
  virtual bool resignFirstResponder() { return true; }

  // The touch bar shown while this object has the focus, made on first request.
  TouchBar* touchBar();
  virtual std::unique_ptr<TouchBar> makeTouchBar() { return nullptr; }

 private:
  std::unique_ptr<TouchBar> touchBar_;
  bool touchBarMade_ = false;
};

// One filled rectangle of a view's drawing.
struct PaintedRect {
  std::string view;  // identifier of the view that painted it
  Rect rect;
  Color color;
};

// Collects what views paint, in window coordinates, for a host to render.
class GraphicsContext {
 public:
  void setFillColor(const Color& color) { fill_ = color; }
  // Fills `rect` of the view being drawn with the current fill colour, replacing what was there.
  void fillRect(const Rect& rect);

  const std::vector<PaintedRect>& paintedRects() const { return painted_; }

 private:
  friend class View;
  Color fill_ = Color::blackColor();
  std::string currentView_;
  Point offset_;
  std::vector<PaintedRect> painted_;
};

class View : public Responder {
 public:
  View();
  ~View() override;
  std::string className() const override { return "View"; }

  // Hierarchy. A view owns its subviews.
  View* addSubview(std::unique_ptr<View> view);
  const std::vector<std::unique_ptr<View>>& subviews() const { return subviews_; }
  View* superview() const { return superview_; }
  Window* window() const { return window_; }

  // Geometry, in the superview's coordinates.
  const Rect& frame() const { return frame_; }
  void setFrame(const Rect& frame);
  Rect bounds() const { return Rect{Point{}, frame_.size}; }
  Rect frameInWindow() const;

  // Appearance.
  bool isHidden() const { return hidden_; }
  // Hiding a view takes from it and its subviews what a hidden control cannot
  // keep: the focus (editing ends, the window holds the focus) and open lists.
  void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;
  const std::string& appearance() const { return appearance_; }
  void setAppearance(std::string name);
  // The appearance that applies: the view's own, or the nearest ancestor's.
  std::string effectiveAppearance() const;

  // Drawing. The view system calls drawRect with the part that needs painting,
  // in the view's own coordinates. The base view paints nothing of its own.
  virtual void drawRect(const Rect& dirtyRect, GraphicsContext& context);
  // Draws this view and its shown subviews into `context`; `dirtyRect` is in window coordinates.
  void display(const Rect& dirtyRect, GraphicsContext& context);

 protected:
  void attachToWindow(Window* window);

 private:
  friend class Window;
  std::vector<std::unique_ptr<View>> subviews_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  Rect frame_;
  bool hidden_ = false;
  std::string appearance_;
};

}  // namespace lq
