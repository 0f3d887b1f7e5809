// Delegate protocols of text fields and combo boxes, the notifications they
// receive, and the names of the field editor's key commands.
#pragma once

#include <string_view>

namespace lq {

class Control;
class FieldEditor;

// What a delegate notification is about: its name and the control it concerns.
struct Notification {
  std::string_view name;
  Control* object = nullptr;
};

inline constexpr std::string_view ControlTextDidChangeNotification = "ControlTextDidChange";
inline constexpr std::string_view ControlTextDidEndEditingNotification = "ControlTextDidEndEditing";
inline constexpr std::string_view ComboBoxSelectionDidChangeNotification = "ComboBoxSelectionDidChange";
inline constexpr std::string_view ComboBoxWillPopUpNotification = "ComboBoxWillPopUp";
inline constexpr std::string_view ComboBoxWillDismissNotification = "ComboBoxWillDismiss";

// Key commands the field editor offers to the delegate before it performs them.
namespace Command {
inline constexpr std::string_view moveLeft = "moveLeft:";
inline constexpr std::string_view moveRight = "moveRight:";
inline constexpr std::string_view moveUp = "moveUp:";
inline constexpr std::string_view moveDown = "moveDown:";
inline constexpr std::string_view moveToBeginningOfLine = "moveToBeginningOfLine:";
inline constexpr std::string_view moveToEndOfLine = "moveToEndOfLine:";
inline constexpr std::string_view insertNewline = "insertNewline:";
inline constexpr std::string_view insertTab = "insertTab:";
inline constexpr std::string_view insertBacktab = "insertBacktab:";
inline constexpr std::string_view deleteBackward = "deleteBackward:";
inline constexpr std::string_view deleteForward = "deleteForward:";
inline constexpr std::string_view deleteToBeginningOfLine = "deleteToBeginningOfLine:";
inline constexpr std::string_view selectAll = "selectAll:";
inline constexpr std::string_view cancelOperation = "cancelOperation:";
inline constexpr std::string_view undo = "undo:";
inline constexpr std::string_view redo = "redo:";
}  // namespace Command

// The delegate of a text field. Contract:
// - controlTextDidChange: after every change a person makes through the field
//   editor (typing, deleting, pasting, and edits sent to the field editor by
//   code such as insertText). Never when code sets the control's value.
// - control_textShouldEndEditing: when the focus is about to leave the field
//   being edited, before it moves. Answering false keeps the focus and the
//   editing session where they are.
// - control_textView_doCommandBySelector: for every key command, before the
//   field editor performs it. Answering true means handled: the standard
//   effect does not follow.
// - controlTextDidEndEditing: after the editing session has ended.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual void controlTextDidChange(const Notification&) {}
  virtual bool control_textShouldEndEditing(Control*, FieldEditor*) { return true; }
  virtual bool control_textView_doCommandBySelector(Control*, FieldEditor*, std::string_view) { return false; }
  virtual void controlTextDidEndEditing(const Notification&) {}
};

// The delegate of a combo box. Contract:
// - comboBoxWillPopUp / comboBoxWillDismiss: when a person opens or closes the
//   list, before it opens or closes.
// - comboBoxSelectionDidChange: when a person chooses an entry of the list,
//   after the entry is selected and shown. Never when code selects an item.
class ComboBoxDelegate : public TextFieldDelegate {
 public:
  virtual void comboBoxSelectionDidChange(const Notification&) {}
  virtual void comboBoxWillPopUp(const Notification&) {}
  virtual void comboBoxWillDismiss(const Notification&) {}
};

}  // namespace lq
