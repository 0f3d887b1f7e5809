// The window: focus changes with the end-of-editing handshake, key-view order and change fan-out.
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"

namespace {

// Depth-first, each view before its subviews: A holding B and D, with C inside B, gives A, B, C,
// D. Lookups and the key-view order rest on this sequence.
void collect(lq::View* view, std::vector<lq::View*>& out) {
  out.push_back(view);
  for (const auto& sub : view->subviews()) collect(sub.get(), out);
}

// Views that are not controls have no enabled state to check, so accepting the focus and being
// visible is enough for them.
bool canBecomeKeyView(const lq::View* view) {
  if (!view->acceptsFirstResponder() || view->isHiddenOrHasHiddenAncestor()) return false;
  auto* control = dynamic_cast<const lq::Control*>(view);
  return control == nullptr || control->isEnabled();
}

}  // namespace

namespace lq {

Window::Window() { fieldEditor_.setChangeSink(this); }

Window::~Window() {
  // Views may ask their window about editing while they are destroyed.
  fieldEditor_.control_ = nullptr;
  firstResponder_ = nullptr;
  // Destroys the views here, while the window's other members still exist for them to ask.
  contentView_.reset();
}

void Window::setContentView(std::unique_ptr<View> view) {
  contentView_ = std::move(view);
  if (contentView_) contentView_->attachToWindow(this);
}

View* Window::viewWithIdentifier(std::string_view identifier) const {
  if (!contentView_) return nullptr;
  std::vector<View*> all;
  collect(contentView_.get(), all);
  // The first match in tree order wins when identifiers repeat.
  for (View* view : all) {
    if (view->identifier() == identifier) return view;
  }
  return nullptr;
}

Button* Window::buttonWithKeyEquivalent(std::string_view key) const {
  if (!contentView_) return nullptr;
  std::vector<View*> all;
  collect(contentView_.get(), all);
  for (View* view : all) {
    auto* button = dynamic_cast<Button*>(view);
    if (button != nullptr && button->keyEquivalent() == key) return button;
  }
  return nullptr;
}

// Focus ---------------------------------------------------------------------

bool Window::makeFirstResponder(Responder* responder) {
  // While a field is edited the first responder is the field editor, so asking for that same field
  // again goes on to end its session first.
  if (responder != nullptr && responder == firstResponder_) return true;
  // Keys never reach a control a person cannot see.
  if (auto* view = dynamic_cast<View*>(responder); view != nullptr && view->isHiddenOrHasHiddenAncestor()) return false;
  if (!endEditing()) return false;
  if (firstResponder_ != nullptr && !firstResponder_->resignFirstResponder()) return false;
  firstResponder_ = nullptr;
  if (responder != nullptr && responder->acceptsFirstResponder()) {
    // Set before the call, because a text field that starts editing has beginEditing put the field
    // editor here instead; assigning afterwards would overwrite it.
    firstResponder_ = responder;
    if (!responder->becomeFirstResponder()) firstResponder_ = nullptr;
  }
  // What the field did to set itself up (a priming edit) is not the person's to undo.
  if (fieldEditor_.delegate() != nullptr) fieldEditor_.beginUndoHistory();
  focusDidChange();
  // Clearing the focus with null counts as success. A responder that declines gives false, though
  // the previous one has already given up the focus.
  return responder == nullptr || firstResponder_ != nullptr;
}

void Window::beginEditing(TextField* control) {
  fieldEditor_.attach(control);
  firstResponder_ = &fieldEditor_;
}

bool Window::endEditing(bool mayRefuse) {
  TextField* control = fieldEditor_.delegate();
  if (control == nullptr) return true;
  // The hook runs even when mayRefuse is false; only its answer is then ignored.
  if (!control->textShouldEndEditing(&fieldEditor_) && mayRefuse) return false;
  fieldEditor_.detach();
  if (firstResponder_ == &fieldEditor_) firstResponder_ = nullptr;
  // Runs once the editor is detached and no longer first responder, so the hook finds the editing
  // over.
  control->textDidEndEditing();
  focusDidChange();
  return true;
}

void Window::viewDidHide(View* view) {
  auto within = [view](const View* candidate) {
    for (const View* v = candidate; v != nullptr; v = v->superview()) {
      if (v == view) return true;
    }
    return false;
  };
  // The focus first, so that a combo box being edited ends its editing (which closes its list) as one.
  if (TextField* edited = fieldEditor_.delegate(); edited != nullptr && within(edited)) endEditing(false);
  // Handles focus held without the field editor. The answer to resigning is dropped, since a
  // hidden view cannot keep the focus.
  if (auto* focused = dynamic_cast<View*>(firstResponder_); focused != nullptr && within(focused)) {
    (void)focused->resignFirstResponder();
    firstResponder_ = nullptr;
    focusDidChange();
  }
  // A list can be open in a box that is not being edited, so the whole subtree is swept.
  std::vector<View*> all;
  collect(view, all);
  for (View* candidate : all) {
    if (auto* combo = dynamic_cast<ComboBox*>(candidate)) combo->performCloseList();
  }
}

FieldEditor* Window::fieldEditor_forObject(bool, const Object* object) {
  return object != nullptr && fieldEditor_.delegate() == object ? &fieldEditor_ : nullptr;
}

View* Window::focusedView() const {
  // During editing the first responder is the shared editor, so the field it serves is reported in
  // its place.
  if (TextField* edited = fieldEditor_.delegate()) return edited;
  return dynamic_cast<View*>(firstResponder_);
}

void Window::focusDidChange() {
  View* focused = focusedView();
  currentTouchBar_ = focused != nullptr ? focused->touchBar() : nullptr;
  if (currentTouchBar_ != nullptr) {
    // Items are made and attached before observers hear of the focus, so they find the new touch
    // bar filled.
    currentTouchBar_->makeDefaultItems();
    for (TouchBarItem* item : currentTouchBar_->items()) attach(*item);
  }
  didChange("firstResponder");
}

// Key-view order ------------------------------------------------------------

std::vector<View*> Window::keyViewOrder() const {
  std::vector<View*> all;
  if (contentView_) collect(contentView_.get(), all);
  std::vector<View*> result;
  std::copy_if(all.begin(), all.end(), std::back_inserter(result), canBecomeKeyView);
  return result;
}

bool Window::selectNextKeyView(View* from) {
  std::vector<View*> all;
  if (contentView_) collect(contentView_.get(), all);
  auto start = std::find(all.begin(), all.end(), from);
  // An unknown or null `from` counts as the last view, so step 1 wraps to index 0. With no views
  // the loop body does not run and this value goes unused.
  std::size_t origin = start == all.end() ? all.size() - 1 : static_cast<std::size_t>(start - all.begin());
  for (std::size_t step = 1; step <= all.size(); ++step) {
    View* candidate = all[(origin + step) % all.size()];
    // The first eligible view decides: if the focus change is refused, the search does not go on
    // to another.
    if (candidate != from && canBecomeKeyView(candidate)) return makeFirstResponder(candidate);
  }
  return false;
}

bool Window::selectPreviousKeyView(View* from) {
  std::vector<View*> all;
  if (contentView_) collect(contentView_.get(), all);
  auto start = std::find(all.begin(), all.end(), from);
  std::size_t origin = start == all.end() ? 0 : static_cast<std::size_t>(start - all.begin());
  for (std::size_t step = 1; step <= all.size(); ++step) {
    // Adding the size keeps the unsigned subtraction from going below zero: with 4 views and
    // origin 0, step 1 gives index 3.
    View* candidate = all[(origin + all.size() - step) % all.size()];
    if (candidate != from && canBecomeKeyView(candidate)) return makeFirstResponder(candidate);
  }
  return false;
}

// Change fan-out --------------------------------------------------------------

int Window::addChangeObserver(ChangeObserver observer) {
  int token = nextToken_++;
  observers_.emplace_back(token, std::move(observer));
  return token;
}

void Window::removeChangeObserver(int token) {
  std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void Window::objectDidChange(Object& object, std::string_view property) {
  // Iterates over a copy, so an observer may add or remove observers during the call. One removed
  // meanwhile is still called this round; one added waits for the next change.
  auto snapshot = observers_;
  for (auto& [token, observer] : snapshot) observer(object, property);
}

}  // namespace lq
