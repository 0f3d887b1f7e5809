// The window that hosts the widget's views: the first responder, the field
// editor, the key-view order, the touch bar of the focused control and the
// change notifications a host mirrors.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/FieldEditor.h"
#include "platform/ui/View.h"

namespace lq {

class Button;
class TextField;
class TouchBar;

class Window : public Object, public ChangeSink {
 public:
  Window();
  ~Window() override;
  std::string className() const override { return "Window"; }

  View* contentView() const { return contentView_.get(); }
  void setContentView(std::unique_ptr<View> view);
  // The first view with this identifier, depth first, or nothing.
  View* viewWithIdentifier(std::string_view identifier) const;
  // The first button whose key equivalent is `key`, depth first, or nothing:
  // how a host finds the default ("\r") and cancel ("\x1b") buttons.
  Button* buttonWithKeyEquivalent(std::string_view key) const;

  // Focus. Nothing means the window itself holds the focus.
  Responder* firstResponder() const { return firstResponder_; }
  // Moves the focus. When a field is being edited its editing ends first: the
  // field (and so its delegate) is asked whether it may end; a refusal keeps
  // the focus there and answers false. Then the old responder resigns and the
  // new one becomes first responder; a text field hands the focus on to the
  // field editor. Making the edited field first responder again ends its
  // editing and starts it anew, with all of its text selected. A view that is
  // hidden, or has a hidden ancestor, is refused at once: the focus stays.
  bool makeFirstResponder(Responder* responder);

  // The field editor, and the control it edits (nothing when no field is being edited).
  FieldEditor& fieldEditor() { return fieldEditor_; }
  TextField* editedControl() const { return fieldEditor_.delegate(); }
  // The field editor when it is editing `object`, else nothing. With
  // createFlag false this never starts an editing session.
  FieldEditor* fieldEditor_forObject(bool createFlag, const Object* object);

  // Key-view order: the views in hierarchy order (depth first, subviews in
  // order) that accept the focus and are shown and enabled.
  std::vector<View*> keyViewOrder() const;
  bool selectNextKeyView(View* from);
  bool selectPreviousKeyView(View* from);

  // The touch bar of the focused control, when it offers one.
  TouchBar* currentTouchBar() const { return currentTouchBar_; }
  View* focusedView() const;

  // Observers of every property change of the window's views, its field editor
  // and the objects attached to it with attach(); the property "firstResponder"
  // is reported on the window.
  using ChangeObserver = std::function<void(Object&, std::string_view)>;
  int addChangeObserver(ChangeObserver observer);
  void removeChangeObserver(int token);
  void attach(Object& object) { object.setChangeSink(this); }
  void objectDidChange(Object& object, std::string_view property) override;

 private:
  friend class TextField;
  friend class FieldEditor;
  friend class View;
  void beginEditing(TextField* control);
  // Ends the current editing session; false when the field refused to end.
  // With `mayRefuse` false the field is still asked (its delegate's
  // end-of-editing steps run) but the session ends whatever it answers.
  bool endEditing(bool mayRefuse = true);
  // `view` was just hidden: the focus inside it resigns, whatever the
  // responder answers, and the lists of its combo boxes close.
  void viewDidHide(View* view);
  void focusDidChange();

  std::unique_ptr<View> contentView_;
  Responder* firstResponder_ = nullptr;
  FieldEditor fieldEditor_;
  TouchBar* currentTouchBar_ = nullptr;
  std::vector<std::pair<int, ChangeObserver>> observers_;
  int nextToken_ = 1;
};

}  // namespace lq
