// The window's one field editor: while a text field or combo box is being
// edited it holds the text and the selection, and every edit a person makes
// passes through it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace lq {

class TextField;

class FieldEditor : public Responder {
 public:
  std::string className() const override { return "FieldEditor"; }

  // The control being edited; it receives the editor's changes. Nothing when idle.
  TextField* delegate() const { return control_; }

  std::string string() const;
  const std::u16string& string16() const { return text_; }
  // Replaces the text as code does: caret at the end, no notification.
  void setString(std::string_view text);

  // In UTF-16 units; a range beyond the text is clamped to it.
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange range);

  // Edits. Each one that changes the text puts it into the control and then
  // tells the control (and so its delegate) that the text changed. insertText
  // replaces the selection and counts as typing (a combo box may complete it);
  // the deletions do not. Edits that change nothing send nothing. The editor
  // keeps its text in UTF-16; a UTF-8 insertion is converted once, here.
  void insertText(std::string_view text);
  void insertText(std::u16string_view text);
  void deleteBackward();
  void deleteForward();
  void deleteToBeginningOfLine(Object* sender = nullptr);

  // Caret moves; a selection collapses towards the move.
  void moveLeft();
  void moveRight();
  void moveToBeginningOfLine();
  void moveToEndOfLine();
  void selectAll();

  // Undo and redo of the person's edits in this editing session: each step
  // brings back the text and selection before (or after) one edit, and
  // reaches the control as an edit does (no completion). A run of typing with
  // nothing else in between is one step; so is a change code makes to the
  // text between edits (a tapped candidate). The history starts empty with
  // each editing session and a new edit clears what could be redone.
  bool canUndo() const { return !undoStack_.empty(); }
  bool canRedo() const { return !redoStack_.empty(); }
  void undo();
  void redo();

  // A key command: offered to the delegate of the control being edited first;
  // when the delegate answers false, the standard effect follows (caret moves
  // and deletions; Tab and Shift-Tab move along the window's key-view order;
  // Return ends the editing, sends the control's action and edits the field
  // again; Escape closes an open combo box list; undo: and redo: step through
  // the history above). Unknown commands do nothing.
  void doCommandBySelector(std::string_view command);

 private:
  friend class Window;
  friend class ComboBox;
  void attach(TextField* control);
  void detach();
  void replace(TextRange range, std::u16string_view with, bool typing);
  void setSelectionSilently(TextRange range);
  void performStandardCommand(std::string_view command);
  // Forgets the history: the window calls it once a field has become first
  // responder, so that the field's own set-up edits are not the person's to undo.
  void beginUndoHistory();
  struct Snapshot {
    std::u16string text;
    TextRange selection;
  };
  // Notes the state before a change of the text; `typing` continues a run of typing.
  void recordUndoStep(bool typing);
  void applySnapshot(const Snapshot& snapshot);

  TextField* control_ = nullptr;
  std::u16string text_;
  TextRange selection_;
  std::vector<Snapshot> undoStack_;
  std::vector<Snapshot> redoStack_;
  bool typingRun_ = false;  // the last step was typing, with nothing in between
  int notifying_ = 0;       // inside an edit's notification: code's changes belong to that edit
};

}  // namespace lq
