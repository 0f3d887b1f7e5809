// The field editor: text and selection in UTF-16 units, edits, caret moves and key commands.
#include "platform/ui/FieldEditor.h"

#include <algorithm>

#include "platform/text/Utf16.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace lq {

// State ---------------------------------------------------------------------

std::string FieldEditor::string() const { return toUtf8(text_); }

// A step is recorded before text_ is overwritten, because the snapshot copies the text and
// selection as they stand. Text equal to the current one adds no step but still moves the caret to
// the end.
void FieldEditor::setString(std::string_view text) {
  std::u16string next = toUtf16(text);
  // Code that changes the text between edits (a tapped candidate) makes a step
  // of its own; a change during an edit (a filter writing back) is part of it.
  if (notifying_ == 0 && control_ != nullptr && next != text_) recordUndoStep(false);
  text_ = std::move(next);
  didChange("string");
  // The silent form leaves typingRun_ alone, so a filter that writes back while a person types
  // does not break the run into separate undo steps.
  setSelectionSilently(TextRange{static_cast<std::int64_t>(text_.size()), 0});
}

// Ends the run of typing even when the range stays the same, so what is typed next becomes an undo
// step of its own.
void FieldEditor::setSelectedRange(TextRange range) {
  typingRun_ = false;
  setSelectionSilently(range);
}

void FieldEditor::setSelectionSilently(TextRange range) {
  auto size = static_cast<std::int64_t>(text_.size());
  // The location is clamped first and the length then against what is left after it, which keeps
  // the upper bound from going below zero. In a text of 5 units {3, 9} becomes {3, 2} and {8, 1}
  // becomes {5, 0}.
  std::int64_t location = std::clamp<std::int64_t>(range.location, 0, size);
  std::int64_t length = std::clamp<std::int64_t>(range.length, 0, size - location);
  TextRange next{location, length};
  if (next == selection_) return;
  selection_ = next;
  didChange("selectedRange");
}

// The control must not be null, as its value is read at once. The whole text starts out selected,
// so the first insertion replaces it.
void FieldEditor::attach(TextField* control) {
  control_ = control;
  text_ = toUtf16(control->stringValue());
  selection_ = TextRange{0, static_cast<std::int64_t>(text_.size())};
  beginUndoHistory();
  didChange("string");
  didChange("selectedRange");
}

// With control_ null, replace, undo, redo and the key commands return at once, so a late call
// cannot reach a control that is no longer being edited.
void FieldEditor::detach() {
  control_ = nullptr;
  text_.clear();
  selection_ = TextRange{};
  beginUndoHistory();
  didChange("string");
  didChange("selectedRange");
}

// Edits ---------------------------------------------------------------------

void FieldEditor::replace(TextRange range, std::u16string_view with, bool typing) {
  if (control_ == nullptr) return;
  // An edit that changes nothing (the empty insertion after a tapped candidate) is no step.
  if (range.length > 0 || !with.empty()) recordUndoStep(typing);
  // The range must lie within the text, since the string throws for a start beyond its end.
  // Callers pass the clamped selection or a range worked out from it.
  text_.replace(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length), with);
  // The caret lands behind the inserted text: replacing {1, 2} of "abcd" with "xyz" gives "axyzd"
  // and a caret at 4.
  selection_ = TextRange{range.location + static_cast<std::int64_t>(with.size()), 0};
  didChange("string");
  didChange("selectedRange");
  // A local copy, because the first call may lead to code that ends the session and clears
  // control_; both calls must reach the control that was edited.
  TextField* control = control_;
  // A counter and not a flag, so that an edit made inside the notification does not clear the mark
  // while the outer one is still running.
  ++notifying_;
  control->editorDidChangeText(typing);
  control->textDidChange();
  --notifying_;
}

// Undo ----------------------------------------------------------------------

void FieldEditor::beginUndoHistory() {
  undoStack_.clear();
  redoStack_.clear();
  // Were the run to survive, the next typing would count as its continuation and push no snapshot,
  // leaving nothing to undo.
  typingRun_ = false;
}

// Must run before the text changes. Typing "a", "b", "c" in a row pushes one snapshot, taken
// before the "a", so one undo removes them together; a deletion in between starts a new step. What
// could be redone is dropped, as it followed from a text that is now left behind.
void FieldEditor::recordUndoStep(bool typing) {
  redoStack_.clear();
  // A run of typing is taken back at once, as a person thinks of it.
  if (!(typing && typingRun_)) undoStack_.push_back(Snapshot{text_, selection_});
  typingRun_ = typing;
}

void FieldEditor::applySnapshot(const Snapshot& snapshot) {
  text_ = snapshot.text;
  typingRun_ = false;
  didChange("string");
  setSelectionSilently(snapshot.selection);
  // setSelectionSilently reports only a range that differs; this reports the selection after a
  // text change even when the range is the same, as replace does.
  didChange("selectedRange");
  TextField* control = control_;
  // Keeps a delegate that answers with setString from recording a step, which would also empty the
  // redo stack in the middle of an undo.
  ++notifying_;
  control->editorDidChangeText(false);  // no completion: the text is what it was
  control->textDidChange();
  --notifying_;
}

void FieldEditor::undo() {
  if (control_ == nullptr || undoStack_.empty()) return;
  // Taken out of the stack into a local, since applySnapshot holds a reference while its
  // notifications run and an edit made there can change the stacks. After typing "ab" into an
  // empty field, undo puts "ab" on the redo stack and restores the empty text.
  Snapshot before = std::move(undoStack_.back());
  undoStack_.pop_back();
  redoStack_.push_back(Snapshot{text_, selection_});
  applySnapshot(before);
}

void FieldEditor::redo() {
  if (control_ == nullptr || redoStack_.empty()) return;
  Snapshot after = std::move(redoStack_.back());
  redoStack_.pop_back();
  undoStack_.push_back(Snapshot{text_, selection_});
  applySnapshot(after);
}

void FieldEditor::insertText(std::string_view text) { insertText(toUtf16(text)); }

void FieldEditor::insertText(std::u16string_view text) { replace(selection_, text, true); }

// A selection is deleted alone, without the character before it. Otherwise the whole character
// goes, however many units it has: with the caret at 3 and a width of 2 the range is {1, 2}. At
// the start nothing happens and no notification is sent.
void FieldEditor::deleteBackward() {
  if (selection_.length > 0) return replace(selection_, u"", false);
  std::int64_t at = selection_.location;
  if (at == 0) return;
  auto width = static_cast<std::int64_t>(characterLengthBefore(text_, static_cast<std::size_t>(at)));
  replace(TextRange{at - width, width}, u"", false);
}

void FieldEditor::deleteForward() {
  if (selection_.length > 0) return replace(selection_, u"", false);
  std::int64_t at = selection_.location;
  if (at >= static_cast<std::int64_t>(text_.size())) return;
  auto width = static_cast<std::int64_t>(characterLengthAt(text_, static_cast<std::size_t>(at)));
  replace(TextRange{at, width}, u"", false);
}

// The sender is ignored. The text counts as one line, so the deletion reaches back to position 0.
void FieldEditor::deleteToBeginningOfLine(Object*) {
  if (selection_.length > 0) return replace(selection_, u"", false);
  if (selection_.location == 0) return;
  replace(TextRange{0, selection_.location}, u"", false);
}

// Caret moves ---------------------------------------------------------------

void FieldEditor::moveLeft() {
  typingRun_ = false;
  // A selection collapses to its start without a further step: from {2, 3} this goes to 2, while
  // moveRight goes to 5.
  if (selection_.length > 0) return setSelectionSilently(TextRange{selection_.location, 0});
  std::int64_t at = selection_.location;
  if (at == 0) return;
  auto width = static_cast<std::int64_t>(characterLengthBefore(text_, static_cast<std::size_t>(at)));
  setSelectionSilently(TextRange{at - width, 0});
}

void FieldEditor::moveRight() {
  typingRun_ = false;
  if (selection_.length > 0) return setSelectionSilently(TextRange{selection_.end(), 0});
  std::int64_t at = selection_.location;
  if (at >= static_cast<std::int64_t>(text_.size())) return;
  auto width = static_cast<std::int64_t>(characterLengthAt(text_, static_cast<std::size_t>(at)));
  setSelectionSilently(TextRange{at + width, 0});
}

void FieldEditor::moveToBeginningOfLine() {
  typingRun_ = false;
  setSelectionSilently(TextRange{0, 0});
}

void FieldEditor::moveToEndOfLine() {
  typingRun_ = false;
  setSelectionSilently(TextRange{static_cast<std::int64_t>(text_.size()), 0});
}

void FieldEditor::selectAll() {
  typingRun_ = false;
  setSelectionSilently(TextRange{0, static_cast<std::int64_t>(text_.size())});
}

// Key commands --------------------------------------------------------------

void FieldEditor::doCommandBySelector(std::string_view command) {
  TextField* control = control_;
  if (control == nullptr) return;
  if (TextFieldDelegate* delegate = control->delegate()) {
    if (delegate->control_textView_doCommandBySelector(control, this, command)) return;
  }
  // Looks up control_ afresh, because the delegate may have ended the session before it answered
  // false.
  performStandardCommand(command);
}

void FieldEditor::performStandardCommand(std::string_view command) {
  TextField* control = control_;
  if (control == nullptr) return;
  Window* window = control->window();
  if (command == Command::moveLeft) return moveLeft();
  if (command == Command::moveRight) return moveRight();
  // The text is a single line, so up and down have no other line to go to and act as moves to its
  // start and end.
  if (command == Command::moveUp || command == Command::moveToBeginningOfLine) return moveToBeginningOfLine();
  if (command == Command::moveDown || command == Command::moveToEndOfLine) return moveToEndOfLine();
  if (command == Command::deleteBackward) return deleteBackward();
  if (command == Command::deleteForward) return deleteForward();
  if (command == Command::deleteToBeginningOfLine) return deleteToBeginningOfLine(this);
  if (command == Command::selectAll) return selectAll();
  if (command == Command::undo) return undo();
  if (command == Command::redo) return redo();
  if (command == Command::insertTab) {
    if (window != nullptr) window->selectNextKeyView(control);
    return;
  }
  if (command == Command::insertBacktab) {
    if (window != nullptr) window->selectPreviousKeyView(control);
    return;
  }
  if (command == Command::insertNewline) {
    // Return commits the field: its editing ends, the action goes out, and the
    // field is edited again unless the action moved the focus elsewhere.
    if (window == nullptr || !window->endEditing()) return;
    // Reached only when the editing really ended; a refusal above sends no action. The local
    // pointer is used because control_ may have been cleared by then.
    control->sendAction();
    if (window->firstResponder() == nullptr) window->makeFirstResponder(control);
    return;
  }
  if (command == Command::cancelOperation) {
    if (auto* combo = dynamic_cast<ComboBox*>(control)) combo->performCloseList();
    return;
  }
}

}  // namespace lq
