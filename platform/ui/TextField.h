// Text fields and labels, combo boxes, and their cells.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Delegates.h"

namespace lq {

class ComboBox;
class FieldEditor;
class TextField;

// The cell of a text field: it holds the placeholder.
class TextFieldCell : public Object {
 public:
  std::string className() const override { return "TextFieldCell"; }

  Control* controlView() const { return control_; }
  void setControlView(Control* control) { control_ = control; }

  std::string stringValue() const;
  // Shows `value` in the control, as code (no notification).
  void setStringValue(std::string_view value);

  const std::optional<AttributedString>& placeholderAttributedString() const { return placeholder_; }
  void setPlaceholderAttributedString(AttributedString placeholder);

 private:
  Control* control_ = nullptr;
  std::optional<AttributedString> placeholder_;
};

// The cell of a combo box: the list and the inline completion.
class ComboBoxCell : public TextFieldCell {
 public:
  std::string className() const override { return "ComboBoxCell"; }

  // The text to show when `typed` has been typed, or nothing for no
  // completion. The combo box asks on each typing change when its completion
  // is on. This base answers the first entry that begins with `typed` exactly.
  virtual std::optional<std::string> completedString(const std::optional<std::string>& typed);

  const std::vector<std::string>& objectValues() const { return *items_; }
  // The list as it is now, for holders of positions in it (the candidates): a
  // later change of the box's list gives the box a list of its own and leaves
  // this one as it was.
  std::shared_ptr<const std::vector<std::string>> sharedObjectValues() const { return items_; }
  // The positions, in list order, of the entries that begin with `text`
  // ignoring case and diacritics (the suggestions' candidates).
  virtual std::vector<std::uint32_t> positionsBeginningWith(std::string_view text) const;

 protected:
  // After the list changed: `kept` entries at its front are as they were, the
  // rest is new. A cell that keeps something per entry updates it here, once
  // per change rather than at every keystroke.
  virtual void objectValuesDidChange(std::size_t kept) { (void)kept; }

 private:
  friend class ComboBox;
  // The list, written only while no one else holds it.
  std::vector<std::string>& writableItems();
  std::shared_ptr<std::vector<std::string>> items_ = std::make_shared<std::vector<std::string>>();
  std::int64_t selected_ = -1;
};

// An editable text field, or a label when it is neither editable nor selectable.
class TextField : public Control {
 public:
  TextField();
  ~TextField() override;
  std::string className() const override { return "TextField"; }

  TextFieldCell* cell() const { return cell_.get(); }
  // Replaces the cell (a layout may name a cell class of its own).
  void setCell(std::unique_ptr<TextFieldCell> cell);

  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }

  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

  // Setting the value of the field being edited also replaces the field
  // editor's text and puts the caret at its end. No notification is sent.
  void setStringValue(std::string_view value) override;

  // The field editor while this field is being edited, else nothing.
  FieldEditor* currentEditor() const;

  bool acceptsFirstResponder() const override;
  // Starts editing: the window's field editor takes the field's text, with all of it selected.
  bool becomeFirstResponder() override;

  // Hooks of the editing session, called by the field editor.
  virtual bool textShouldEndEditing(FieldEditor* editor);
  // After a change made through the field editor (the value already holds the new
  // text). The base tells the delegate; subclasses that override call the base.
  virtual void textDidChange();
  virtual void textDidEndEditing();

 protected:
  // The field editor's text reached the value; `typing` is true for insertions.
  virtual void editorDidChangeText(bool typing);

 private:
  friend class FieldEditor;
  std::unique_ptr<TextFieldCell> cell_;
  bool editable_ = true;
  bool selectable_ = true;
  TextFieldDelegate* delegate_ = nullptr;
};

class ComboBox : public TextField {
 public:
  ComboBox();
  std::string className() const override { return "ComboBox"; }

  ComboBoxCell* comboCell() const;

  // The list. Changing it from code sends nothing.
  void removeAllItems();
  void addItemsWithObjectValues(const std::vector<std::string>& values);
  // The same; an empty box takes the values as they are, without copying them.
  void addItemsWithObjectValues(std::vector<std::string>&& values);
  const std::vector<std::string>& objectValues() const;
  std::int64_t numberOfItems() const { return static_cast<std::int64_t>(objectValues().size()); }
  // Selects the first entry equal to `value` and shows it; a value not in the
  // list clears the selection and leaves the text as it is.
  void selectItemWithObjectValue(const std::string& value);
  void selectItemAtIndex(std::int64_t index);
  std::int64_t indexOfSelectedItem() const;  // -1 when none

  // Inline completion while a person types.
  bool completes() const { return completes_; }
  void setCompletes(bool completes) { completes_ = completes; }

  ComboBoxDelegate* comboDelegate() const;

  // A person's gestures on the list. Opening and closing tell the delegate
  // first. Choosing an entry opens the list when it is closed, selects and shows
  // the entry, tells the delegate that the selection changed, closes the list
  // and sends the action; it does not move the focus.
  bool isListOpen() const { return listOpen_; }
  bool performOpenList();
  bool performCloseList();
  bool performChooseItemAtIndex(std::int64_t index);

  // A list does not outlive the editing of its box: when the focus leaves, it closes.
  void textDidEndEditing() override;

 protected:
  void editorDidChangeText(bool typing) override;

 private:
  bool completes_ = false;
  bool listOpen_ = false;
};

}  // namespace lq
