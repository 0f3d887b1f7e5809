// Text fields and combo boxes of the desktop host, with every edit routed through the model's field editor.
#include "hosts/gui/FieldWidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScreen>

#include "hosts/gui/Accessibility.h"
#include "hosts/gui/Look.h"
#include "platform/ui/Window.h"

namespace lq::gui {

namespace {

// The keys that are the field editor's commands, without modifiers beyond Shift for Tab.
std::optional<Key> commandKey(const QKeyEvent& event) {
  // The keypad flag is dropped so that the keypad's Enter and arrows count as the ordinary keys.
  // Chords with Control, Alt or Meta give no command, which leaves Ctrl+Z or Alt+Down to the later
  // branches of keyPressEvent.
  Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
  // The keys in this first switch keep their meaning with Shift held: Shift+Return is still
  // Return. The moves in the second switch are commands only without Shift.
  switch (event.key()) {
    case Qt::Key_Tab:
      return (modifiers & Qt::ShiftModifier) ? Key::ShiftTab : Key::Tab;
    case Qt::Key_Backtab:
      return Key::ShiftTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Key::Return;
    case Qt::Key_Escape:
      return Key::Escape;
    case Qt::Key_Backspace:
      return Key::Backspace;
    case Qt::Key_Delete:
      return Key::Delete;
    case Qt::Key_Up:
      return Key::Up;
    case Qt::Key_Down:
      return Key::Down;
    default:
      break;
  }
  if (modifiers & Qt::ShiftModifier) return std::nullopt;  // Shift with a move extends the selection
  switch (event.key()) {
    case Qt::Key_Left:
      return Key::Left;
    case Qt::Key_Right:
      return Key::Right;
    case Qt::Key_Home:
      return Key::Home;
    case Qt::Key_End:
      return Key::End;
    default:
      return std::nullopt;
  }
}

// One control character rejects the whole text, and keys that produce no text are rejected as
// empty. The halves of a surrogate pair are not in the control category, so characters outside the
// basic plane pass.
bool isPrintable(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (c.category() == QChar::Other_Control) return false;
  }
  return true;
}

}  // namespace

// FieldLineEdit ---------------------------------------------------------------

FieldLineEdit::FieldLineEdit(TextField* field, GestureSink& sink, QWidget* parent)
    : QLineEdit(parent), field_(field), sink_(sink) {
  setObjectName(toQString(field->identifier()));
  // Click focus keeps the field out of Qt's Tab chain; the order of the keys is the model's and
  // the window's to decide.
  setFocusPolicy(Qt::ClickFocus);
  setContextMenuPolicy(Qt::NoContextMenu);  // its Cut, Paste and Undo would bypass the field editor
  // A drop or a drag would change the text in the widget alone, without the field editor learning
  // of it.
  setDragEnabled(false);
  setAcceptDrops(false);
  setAccessibleName(accessibleNameFor(field->identifier()));
  mirror();
}

bool FieldLineEdit::isBeingEdited() const {
  // The model's window is asked, not Qt's hasFocus(), because the two can differ. A field that is
  // in no window counts as not being edited.
  Window* window = field_->window();
  return window != nullptr && window->editedControl() == field_;
}

// Asks the host to focus the field by name, then checks again, since the request may fail. The
// answer is read straight after perform(), so a gesture run later would look like a refusal and
// the caller would drop its input.
bool FieldLineEdit::ensureEditing() {
  if (isBeingEdited()) return true;
  std::string name = field_->identifier();
  sink_.perform([name](ExtensionHost& host) { return host.focus(name); });
  return isBeingEdited();
}

// Carries state one way, from the model to the widget. Input handlers send gestures to the host
// and leave the text alone; what the model made of them shows here.
void FieldLineEdit::mirror() {
  const TextFieldCell* cell = field_->cell();
  QFont font = this->font();
  // The model's colours are read in the palette the window inherits from the system.
  QPalette system = parentWidget() != nullptr ? parentWidget()->palette() : QPalette();
  QPalette palette = this->palette();
  if (cell != nullptr && cell->placeholderAttributedString()) {
    const AttributedString& placeholder = *cell->placeholderAttributedString();
    setPlaceholderText(toQString(placeholder.string));
    if (placeholder.foregroundColor)
      palette.setColor(QPalette::PlaceholderText,
                       textColorInPalette(*placeholder.foregroundColor, system, QPalette::PlaceholderText));
    // The placeholder's face is the field's: the amount fields are large and light throughout.
    if (placeholder.font) font = toQFont(*placeholder.font);
  } else {
    setPlaceholderText(QString());
  }
  palette.setColor(QPalette::Text, textColorInPalette(field_->textColor(), system, QPalette::Text));
  setPalette(palette);
  if (font != this->font()) setFont(font);
  setEnabled(field_->isEnabled());

  if (isBeingEdited()) {
    // The editor's text and range are in UTF-16 units, as QString's are, so the offsets need no
    // conversion.
    const FieldEditor& editor = field_->window()->fieldEditor();
    QString text = QString::fromUtf16(editor.string16().data(), static_cast<qsizetype>(editor.string16().size()));
    // setText() moves the cursor and drops the selection, so it is skipped for equal text and has
    // to come before the selection is set.
    if (text != this->text()) setText(text);
    TextRange range = editor.selectedRange();
    // The range is cut to the text. With 5 units of text, a range at 3 of length 10 becomes 3 and
    // 2, and one at 9 becomes a caret at 5.
    int location = static_cast<int>(std::min<std::int64_t>(range.location, text.size()));
    int length = static_cast<int>(std::min<std::int64_t>(range.length, text.size() - location));
    if (length > 0) {
      setSelection(location, length);
    } else {
      deselect();
      setCursorPosition(location);
    }
  } else {
    QString text = toQString(field_->stringValue());
    if (text != this->text()) setText(text);
    deselect();
  }
}

bool FieldLineEdit::event(QEvent* event) {
  // Tab and Shift-Tab would move Qt's own focus before keyPressEvent sees them.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  // Accepting this event makes Qt deliver the key as an ordinary key press, so Ctrl+Z reaches
  // keyPressEvent even if a shortcut elsewhere uses the same keys.
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the field handles are not application shortcuts.
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void FieldLineEdit::keyPressEvent(QKeyEvent* event) {
  // Accepted before anything else, so that a key the field ignores does not travel on to the
  // parent window and act there a second time.
  event->accept();
  if (!ensureEditing()) return;
  std::optional<Key> command = commandKey(*event);
  // Going back is the window's task, through moveKeyFocus; a plain Tab is left to the general
  // command branch below and pressed in the host.
  if (command == Key::ShiftTab) {
    sink_.moveKeyFocus(-1, field_);
    return;
  }
  if (command == Key::Escape) {
    auto* combo = dynamic_cast<ComboBox*>(field_);
    if (combo != nullptr && combo->isListOpen()) {
      // The field editor's standard answer to Escape closes the list.
      sink_.perform([](ExtensionHost& host) { return host.press(Key::Escape); });
    } else {
      sink_.pressCancel();
    }
    return;
  }
  // Shift-Tab and Escape have returned by now, so what remains is Tab, Return, the deletions and
  // the plain moves.
  if (std::optional<Key> key = command) {
    sink_.perform([k = *key](ExtensionHost& host) { return host.press(k); });
    return;
  }
  // Ctrl+Z takes back the typing in this field, Ctrl+Shift+Z or Ctrl+Y brings it back (the field editor's
  // history, never QLineEdit's own, which knows nothing of the model).
  Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
  if (event->matches(QKeySequence::Undo)) {
    sink_.perform([](ExtensionHost& host) { return host.press(Key::Undo); });
    return;
  }
  // Qt's standard Redo keys differ by platform, so Ctrl+Y is also tested by hand.
  if (event->matches(QKeySequence::Redo) || (event->key() == Qt::Key_Y && held == Qt::ControlModifier)) {
    sink_.perform([](ExtensionHost& host) { return host.press(Key::Redo); });
    return;
  }
  // The status line's As last time, from a field as from anywhere.
  if (event->key() == Qt::Key_L && held == Qt::ControlModifier) {
    sink_.perform([](ExtensionHost& host) { return host.press(Key::AsLastTime); });
    return;
  }
  if (event->matches(QKeySequence::Paste)) return paste(QApplication::clipboard()->text());
  if (event->matches(QKeySequence::Copy)) return copy();
  if (event->matches(QKeySequence::Cut)) {
    // Without a selection, the Backspace below would delete the character before the caret.
    // Copying comes first because Backspace removes the selected text. Both steps rely on the
    // widget and the field editor having the same selection.
    if (!hasSelectedText()) return;
    copy();
    sink_.perform([](ExtensionHost& host) { return host.press(Key::Backspace); });
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    sink_.perform([](ExtensionHost& host) {
      // This command goes straight to the field editor and not through press(), so the host's
      // pending work is run here explicitly.
      host.window().fieldEditor().doCommandBySelector(Command::selectAll);
      host.runPending();
      return Outcome::success();
    });
    return;
  }
  // Alt+Down gets this far because commandKey gives nothing for Alt chords. In a field that is not
  // a combo box the key is swallowed.
  if ((event->modifiers() & Qt::AltModifier) && event->key() == Qt::Key_Down) {
    // The keyboard's way to open a combo box's list.
    if (auto* combo = dynamic_cast<ComboBox*>(field_)) {
      std::string name = combo->identifier();
      sink_.perform([name](ExtensionHost& host) { return host.openList(name); });
    }
    return;
  }
  Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if ((modifiers & Qt::ShiftModifier) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
    // Shift with a move extends the selection: Qt computes it, the field editor takes it.
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Home:
      case Qt::Key_End:
        QLineEdit::keyPressEvent(event);
        pushSelectionToEditor();
        return;
      default:
        break;
    }
  }
  // Control and Meta chords not taken above end here, so that none of them types a character.
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return;
  if (isPrintable(event->text())) typeText(event->text());
}

void FieldLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  event->accept();
  // Only committed text goes on, by the same path as typed keys. QLineEdit's handler is not
  // called, as it would insert the text into the widget directly. An event without a commit string
  // changes nothing.
  if (!event->commitString().isEmpty() && ensureEditing()) typeText(event->commitString());
}

void FieldLineEdit::typeText(const QString& text) {
  std::string utf8 = fromQString(text);
  sink_.perform([utf8](ExtensionHost& host) { return host.type(utf8); });
}

void FieldLineEdit::paste(const QString& text) {
  // Empty text is turned away before the field is focused, so pasting from an empty clipboard
  // leaves the focus and the selection as they were.
  if (text.isEmpty() || !ensureEditing()) return;
  std::string utf8 = fromQString(text);
  sink_.perform([utf8](ExtensionHost& host) { return host.paste(utf8); });
}

// The counterpart of mirror(): after Qt has worked out a caret or selection from the mouse or a
// shifted move, this hands it to the field editor. Selecting "cd" in "abcdef" gives location 2,
// length 2; a bare caret gives its position with length 0.
void FieldLineEdit::pushSelectionToEditor() {
  if (!isBeingEdited()) return;
  TextRange range;
  if (hasSelectedText()) {
    range = TextRange{selectionStart(), static_cast<std::int64_t>(selectedText().size())};
  } else {
    range = TextRange{cursorPosition(), 0};
  }
  field_->window()->fieldEditor().setSelectedRange(range);
}

void FieldLineEdit::mousePressEvent(QMouseEvent* event) {
  // The press is swallowed and the paste happens on release, through paste(), instead of
  // QLineEdit's own middle-button handling.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  if (!isBeingEdited()) {
    // The first click focuses the field as Tab does (all of its text selected);
    // later clicks place the caret.
    event->accept();
    ensureEditing();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  QLineEdit::mousePressEvent(event);
  pushSelectionToEditor();
}

void FieldLineEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!isBeingEdited()) return;
  QLineEdit::mouseMoveEvent(event);
  pushSelectionToEditor();
}

void FieldLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    // Only systems with a separate mouse selection, such as X11, paste here; elsewhere the middle
    // button does nothing.
    if (QApplication::clipboard()->supportsSelection()) paste(QApplication::clipboard()->text(QClipboard::Selection));
    return;
  }
  if (!isBeingEdited()) return;
  QLineEdit::mouseReleaseEvent(event);
  pushSelectionToEditor();
}

void FieldLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt picks the word under the pointer, and only for a field being edited, since otherwise there
  // is no editor to take the selection.
  if (!isBeingEdited()) return;
  QLineEdit::mouseDoubleClickEvent(event);
  pushSelectionToEditor();
}

// ListPopup -------------------------------------------------------------------

ListPopup::ListPopup(ComboField& owner, GestureSink& sink) : QListWidget(nullptr), owner_(owner), sink_(sink) {
  setWindowFlags(Qt::Popup);
  setAttribute(Qt::WA_NoMouseReplay);  // the click that closes the list must not reopen it through the arrow
  setFocusPolicy(Qt::StrongFocus);
  // Equal row heights let mirror() size the list from its first row alone.
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QListWidget::itemClicked, this, &ListPopup::choose);
}

void ListPopup::mirror(const ComboBox& combo, const QRect& fieldRectOnScreen) {
  QStringList entries;
  for (const std::string& value : combo.objectValues()) entries << toQString(value);
  QStringList shown;
  for (int i = 0; i < count(); ++i) shown << item(i)->text();
  // The rows are rebuilt only when the entries or their order differ, so an open list keeps its
  // scroll position through unrelated mirrorings.
  if (shown != entries) {
    clear();
    addItems(entries);
  }
  setCurrentRow(static_cast<int>(combo.indexOfSelectedItem()));
  // The model decides whether the list is open. When it has closed, hiding the popup sends nothing
  // back, because hideEvent checks the same flag.
  if (!combo.isListOpen()) {
    if (isVisible()) hide();
    return;
  }
  // An empty list has no first row to measure, so the font's height stands in for it.
  int rowHeight = count() > 0 ? sizeHintForRow(0) : fontMetrics().height() + 4;
  // Between one and eight rows show and the rest scroll. Twelve entries of 20 pixels with a frame
  // of 1 give 8 * 20 + 2 = 162 pixels.
  int rows = std::clamp(count(), 1, 8);
  resize(fieldRectOnScreen.width(), rows * rowHeight + 2 * frameWidth());
  // QRect's bottom is its last row of pixels, so an offset of 2 leaves a gap of one pixel under
  // the field.
  move(fieldRectOnScreen.bottomLeft() + QPoint(0, 2));
  if (!isVisible()) {
    show();
    setFocus(Qt::PopupFocusReason);
  }
}

void ListPopup::choose(QListWidgetItem* item) {
  // Return passes the current item, which is null when no row is current.
  if (item == nullptr) return;
  std::string name = owner_.combo()->identifier();
  std::string entry = fromQString(item->text());
  // The strings are captured by value because a mirroring may clear the rows, and the item with
  // them. The popup is not hidden here; mirror() does that once the model's list is closed.
  sink_.perform([name, entry](ExtensionHost& host) { return host.chooseListEntry(name, entry); });
}

void ListPopup::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      choose(currentItem());
      return;
    case Qt::Key_Escape:
      hide();  // closing tells the model through hideEvent
      return;
    default:
      QListWidget::keyPressEvent(event);
  }
}

void ListPopup::hideEvent(QHideEvent* event) {
  QListWidget::hideEvent(event);
  // A click outside or Escape closed the list; the model's list closes with it.
  if (!sink_.isMirroring() && owner_.combo()->isListOpen()) {
    std::string name = owner_.combo()->identifier();
    sink_.perform([name](ExtensionHost& host) { return host.closeList(name); });
  }
}

// ComboField ------------------------------------------------------------------

ComboField::ComboField(ComboBox* combo, GestureSink& sink, QWidget* parent)
    : QWidget(parent), combo_(combo), sink_(sink) {
  // The plain identifier is the inner line edit's object name, so the box takes a suffix to stay
  // distinct from it.
  setObjectName(toQString(combo->identifier()) + QStringLiteral("Box"));
  edit_ = new FieldLineEdit(combo, sink, this);
  edit_->setStyleSheet(QStringLiteral("QLineEdit { border-top-right-radius: 0px; border-bottom-right-radius: 0px; }"));
  arrow_ = new QToolButton(this);
  arrow_->setProperty("lqArrow", true);
  arrow_->setArrowType(Qt::DownArrow);
  // Clicking the arrow must not take Qt's focus from the field.
  arrow_->setFocusPolicy(Qt::NoFocus);
  QString fieldName = accessibleNameFor(combo->identifier());
  edit_->setAccessibleName(fieldName);
  arrow_->setAccessibleName(listButtonName(fieldName));
  arrow_->setToolTip(arrow_->accessibleName());
  popup_ = new ListPopup(*this, sink);
  connect(arrow_, &QToolButton::clicked, this, [this] {
    std::string name = combo_->identifier();
    // The model's state at the moment of the click decides between opening and closing.
    bool open = combo_->isListOpen();
    sink_.perform([name, open](ExtensionHost& host) { return open ? host.closeList(name) : host.openList(name); });
  });
}

// The popup is a top-level window without a Qt parent, so it is deleted by hand; the edit and the
// arrow are children and go with the box.
ComboField::~ComboField() { delete popup_; }

void ComboField::resizeEvent(QResizeEvent*) {
  // The arrow takes 18 pixels, or a third of a narrow box: a width of 120 splits into 102 and 18,
  // a width of 30 into 20 and 10.
  int arrowWidth = std::min(18, width() / 3);
  edit_->setGeometry(0, 0, width() - arrowWidth, height());
  arrow_->setGeometry(width() - arrowWidth, 0, arrowWidth, height());
}

void ComboField::mirror() {
  edit_->mirror();
  arrow_->setEnabled(combo_->isEnabled());
  // The screen position is worked out at each mirroring, as the window may have moved. It covers
  // edit and arrow together, which makes the list as wide as both.
  QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
  popup_->mirror(*combo_, onScreen);
}

}  // namespace lq::gui
