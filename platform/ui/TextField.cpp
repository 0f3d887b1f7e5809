// Text fields, combo boxes and their cells, and how they meet the field editor.
#include "platform/ui/TextField.h"

#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/Window.h"

namespace lq {

// TextFieldCell -------------------------------------------------------------

std::string TextFieldCell::stringValue() const { return control_ != nullptr ? control_->stringValue() : std::string(); }

// The cell keeps no text of its own; the control holds it. A value set while the cell belongs to
// no control is dropped.
void TextFieldCell::setStringValue(std::string_view value) {
  if (control_ != nullptr) control_->setStringValue(value);
}

// The change is reported in the control's name, through the control's sink. Without a control or
// sink the placeholder is just stored.
void TextFieldCell::setPlaceholderAttributedString(AttributedString placeholder) {
  placeholder_ = std::move(placeholder);
  if (auto* sink = control_ != nullptr ? control_->changeSink() : nullptr)
    sink->objectDidChange(*control_, "placeholder");
}

// Returns the first entry that starts with the typed text, comparing bytes, so case matters. With
// "Berlin" and "Bern" in the list, "Ber" gives "Berlin" and "ber" gives nothing. Empty text
// matches the first entry.
std::optional<std::string> ComboBoxCell::completedString(const std::optional<std::string>& typed) {
  if (!typed) return std::nullopt;
  for (const auto& entry : *items_) {
    if (entry.size() >= typed->size() && entry.compare(0, typed->size(), *typed) == 0) return entry;
  }
  return std::nullopt;
}

// The namespace is spelled out because this member hides the free function of the same name.
std::vector<std::uint32_t> ComboBoxCell::positionsBeginningWith(std::string_view text) const {
  return lq::positionsBeginningWith(*items_, text);
}

// TextField -----------------------------------------------------------------

TextField::TextField() : cell_(std::make_unique<TextFieldCell>()) { cell_->setControlView(this); }
TextField::~TextField() = default;

// A null cell is ignored, so the field is never left without one. The old cell is destroyed, and
// pointers obtained from cell() before the call become invalid.
void TextField::setCell(std::unique_ptr<TextFieldCell> cell) {
  if (!cell) return;
  cell_ = std::move(cell);
  cell_->setControlView(this);
}

void TextField::setEditable(bool editable) {
  if (editable_ == editable) return;
  editable_ = editable;
  didChange("editable");
}

// During editing the field editor holds its own copy of the text. Both are updated, or the next
// edit would bring the old text back through editorDidChangeText.
void TextField::setStringValue(std::string_view value) {
  storeStringValue(value);
  if (FieldEditor* editor = currentEditor()) editor->setString(value);
}

// Null when the field is in no window; callers take null to mean that there is no editor to keep
// in step.
FieldEditor* TextField::currentEditor() const {
  return window() != nullptr ? window()->fieldEditor_forObject(false, this) : nullptr;
}

bool TextField::acceptsFirstResponder() const { return editable_ && isEnabled(); }

bool TextField::becomeFirstResponder() {
  if (window() == nullptr) return false;
  window()->beginEditing(this);
  return true;
}

// Without a delegate, editing may always end.
bool TextField::textShouldEndEditing(FieldEditor* editor) {
  return delegate_ == nullptr || delegate_->control_textShouldEndEditing(this, editor);
}

void TextField::textDidChange() {
  if (delegate_ != nullptr) delegate_->controlTextDidChange(Notification{ControlTextDidChangeNotification, this});
}

void TextField::textDidEndEditing() {
  if (delegate_ != nullptr)
    delegate_->controlTextDidEndEditing(Notification{ControlTextDidEndEditingNotification, this});
}

// Copies the editor's text into the value. It uses storeStringValue because setStringValue would
// write the same text back to the editor.
void TextField::editorDidChangeText(bool) {
  if (FieldEditor* editor = currentEditor()) storeStringValue(editor->string());
}

// ComboBox ------------------------------------------------------------------

ComboBox::ComboBox() { setCell(std::make_unique<ComboBoxCell>()); }

// An unchecked cast: it relies on the constructor installing a ComboBoxCell and on whoever calls
// setCell passing nothing else.
ComboBoxCell* ComboBox::comboCell() const { return static_cast<ComboBoxCell*>(cell()); }

// Null for a delegate that handles only text field messages; the list notifications are then
// skipped.
ComboBoxDelegate* ComboBox::comboDelegate() const { return dynamic_cast<ComboBoxDelegate*>(delegate()); }

// Copy on write: when someone else also holds the list, this cell moves to its own copy before
// changing it, and the other holder sees no change.
std::vector<std::string>& ComboBoxCell::writableItems() {
  if (items_.use_count() > 1) items_ = std::make_shared<std::vector<std::string>>(*items_);
  return *items_;
}

void ComboBox::removeAllItems() {
  // A shared list stays as it is for those who hold it.
  comboCell()->items_ = std::make_shared<std::vector<std::string>>();
  comboCell()->selected_ = -1;
  comboCell()->objectValuesDidChange(0);
  didChange("items");
}

void ComboBox::addItemsWithObjectValues(const std::vector<std::string>& values) {
  auto& items = comboCell()->writableItems();
  // The number of leading entries that stay as they were, passed on so the cell knows where the
  // new ones begin.
  const std::size_t kept = items.size();
  items.insert(items.end(), values.begin(), values.end());
  comboCell()->objectValuesDidChange(kept);
  didChange("items");
}

void ComboBox::addItemsWithObjectValues(std::vector<std::string>&& values) {
  // Appending to a non-empty list goes to the copying overload, chosen because a named parameter
  // is an lvalue. An empty list takes over the vector without copying its strings.
  if (!objectValues().empty()) return addItemsWithObjectValues(values);
  comboCell()->items_ = std::make_shared<std::vector<std::string>>(std::move(values));
  comboCell()->objectValuesDidChange(0);
  didChange("items");
}

const std::vector<std::string>& ComboBox::objectValues() const { return comboCell()->objectValues(); }

// The first equal entry wins when there are duplicates. If none matches, the selection is cleared
// but the text stays.
void ComboBox::selectItemWithObjectValue(const std::string& value) {
  const auto& items = objectValues();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == value) {
      selectItemAtIndex(static_cast<std::int64_t>(i));
      return;
    }
  }
  comboCell()->selected_ = -1;
  didChange("selectedItem");
}

// Selects from code: the text follows the entry, but neither the delegate nor the action is
// called. An index out of range clears the selection and leaves the text.
void ComboBox::selectItemAtIndex(std::int64_t index) {
  if (index < 0 || index >= numberOfItems()) {
    comboCell()->selected_ = -1;
    didChange("selectedItem");
    return;
  }
  comboCell()->selected_ = index;
  setStringValue(objectValues()[static_cast<std::size_t>(index)]);
  didChange("selectedItem");
}

std::int64_t ComboBox::indexOfSelectedItem() const { return comboCell()->selected_; }

bool ComboBox::performOpenList() {
  if (!isEnabled() || isHiddenOrHasHiddenAncestor()) return false;
  if (listOpen_) return true;
  // The delegate hears of it before the list counts as open, which gives it a chance to fill in
  // the items. A list already open is not announced again.
  if (auto* d = comboDelegate()) d->comboBoxWillPopUp(Notification{ComboBoxWillPopUpNotification, this});
  listOpen_ = true;
  didChange("listOpen");
  return true;
}

bool ComboBox::performCloseList() {
  if (!listOpen_) return false;
  if (auto* d = comboDelegate()) d->comboBoxWillDismiss(Notification{ComboBoxWillDismissNotification, this});
  listOpen_ = false;
  didChange("listOpen");
  return true;
}

// Plays a person's choice from start to end: open the list, select, notify the delegate, close,
// send the action. The action comes last, so its receiver finds the new value and a closed list.
bool ComboBox::performChooseItemAtIndex(std::int64_t index) {
  if (index < 0 || index >= numberOfItems()) return false;
  if (!performOpenList()) return false;
  selectItemAtIndex(index);
  if (FieldEditor* editor = currentEditor()) editor->selectAll();
  if (auto* d = comboDelegate())
    d->comboBoxSelectionDidChange(Notification{ComboBoxSelectionDidChangeNotification, this});
  performCloseList();
  sendAction();
  return true;
}

void ComboBox::textDidEndEditing() {
  // Close first, so the delegate hears of the dismissal before the end of editing. This does
  // nothing when the list is not open.
  performCloseList();
  TextField::textDidEndEditing();
}

void ComboBox::editorDidChangeText(bool typing) {
  // The base class stores the editor's text first; the comparison and the completion below both
  // read it through stringValue.
  TextField::editorDidChangeText(typing);
  FieldEditor* editor = currentEditor();
  if (editor == nullptr) return;
  // A person's edit that no longer shows the selected entry leaves nothing selected.
  std::int64_t selected = indexOfSelectedItem();
  if (selected >= 0 && objectValues()[static_cast<std::size_t>(selected)] != stringValue()) comboCell()->selected_ = -1;

  // Completion only on typing with the caret at the end, so that deleting the
  // completed tail is not undone by the next completion.
  TextRange caret = editor->selectedRange();
  // Counted in UTF-16 units like the caret. The UTF-8 length would differ for "é", which is one
  // unit but two bytes.
  auto typedLength = static_cast<std::int64_t>(editor->string16().size());
  if (!typing || !completes_ || caret.length != 0 || caret.location != typedLength) return;
  // The value already holds the editor's text in UTF-8.
  std::optional<std::string> completed = comboCell()->completedString(stringValue());
  if (!completed) return;
  std::u16string full = toUtf16(*completed);
  auto fullLength = static_cast<std::int64_t>(full.size());
  // After typing "Ber" with "Berlin" found, the tail starts at 3 and is 3 long, so "lin" is
  // selected and the next key replaces it. The smaller length keeps the range inside the text if
  // the completion is shorter than what was typed.
  std::int64_t tailStart = typedLength < fullLength ? typedLength : fullLength;
  editor->text_ = std::move(full);
  // The range is measured in the completed text, so it can only be set once that text is in the
  // editor.
  editor->setSelectionSilently(TextRange{tailStart, fullLength - tailStart});
  // The value includes the completed tail, but the entry is not marked as selected.
  storeStringValue(*completed);
}

}  // namespace lq
