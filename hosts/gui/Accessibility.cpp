// Accessible names from the hosts' text table, and the interfaces of the
// window, the fields, the date, the pop-ups, the segment bar and the status line.
//
// [SECTION] Names
// [SECTION] Read-only text
// [SECTION] Interfaces
#include "hosts/gui/Accessibility.h"

#include <string_view>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include "hosts/common/HostText.h"
#include "hosts/gui/ControlWidgets.h"
#include "hosts/gui/DateEdit.h"
#include "hosts/gui/DesktopWindow.h"
#include "hosts/gui/FieldWidgets.h"
#include "hosts/gui/Look.h"
#include "hosts/gui/StatusLine.h"
#include "platform/ui/TextField.h"

namespace lq::gui {

namespace {

// [SECTION] Names

// Controls that show no text of their own that could name them (the text
// fields show a placeholder only while empty).
struct NamedControl {
  // The outlet name, matched exactly.
  std::string_view identifier;
  // The English text, which is also the key in the hosts' table.
  std::string_view key;
};
constexpr NamedControl namedControls[] = {
    {"sourceAmountTextField", "Amount"},
    {"destinationAmountTextField", "Converted amount"},
    {"descriptionComboBox", "Description"},
    {"categoryComboBox", "Category"},
    {"payeeComboBox", "Payee"},
    {"tagComboBox", "Tag"},
    {"notesTextField", "Notes"},
    {"datePicker", "Date"},
    {"segmentControl", "Transaction type"},
    {"singleAccountPopUpButton", "Account"},
};

// [SECTION] Read-only text

// The text interface of a control whose text a reader reads but cannot edit
// or select: the chosen account, the date as shown, the status line.
class ShownText : public QAccessibleTextInterface {
 public:
  virtual QString shownText() const = 0;

  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    QString all = shownText();
    if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
    startOffset = std::max(0, startOffset);
    return startOffset < endOffset ? all.mid(startOffset, endOffset - startOffset) : QString();
  }
  int characterCount() const override { return static_cast<int>(shownText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }
};

// A widget's interface with such a text, which is also its value.
class ShownTextWidget : public QAccessibleWidget, public ShownText {
 public:
  ShownTextWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
  using ShownText::text;  // the text interface's, beside the accessible texts below

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return shownText();
    return QAccessibleWidget::text(t);
  }
};

// [SECTION] Interfaces

// The window: a frame named by its title. Qt's own interface for a plain
// widget is a filler, which a reader does not announce as a window.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// A text field. Qt's line edit interface reads the placeholder as the
// description when there is none, so a reader says "Amount, Amount"; this one
// keeps the description for a real one. Its text is read-only to assistive
// technology, as to Qt itself: every edit goes through the field editor, and
// the caret and selection are the field editor's. A suggestion box says that
// it completes what is typed.
class FieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit FieldAccessible(FieldLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return edit()->text();
    // Qt's bridge on this platform has no state for completion: the description says it.
    if (t == QAccessible::Description && completes() && QAccessibleWidget::text(t).isEmpty())
      return toQString(hostText("Completes what you type from the names in the list"));
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !edit()->isReadOnly();
    state.readOnly = edit()->isReadOnly();
    state.selectableText = true;
    state.supportsAutoCompletion = completes();
    return state;
  }

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !edit()->hasSelectedText()) return;
    *startOffset = edit()->selectionStart();
    *endOffset = edit()->selectionEnd();
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    QString all = edit()->text();
    if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
    startOffset = std::max(0, startOffset);
    return startOffset < endOffset ? all.mid(startOffset, endOffset - startOffset) : QString();
  }
  int characterCount() const override { return static_cast<int>(edit()->text().size()); }
  QRect characterRect(int offset) const override {
    // From the caret, which Qt places: the text before `offset` is that much further along.
    QString all = edit()->text();
    if (offset < 0 || offset >= all.size()) return {};
    QFontMetrics metrics = edit()->fontMetrics();
    QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    int caretX = metrics.horizontalAdvance(all.left(edit()->cursorPosition()));
    int x = caret.center().x() + metrics.horizontalAdvance(all.left(offset)) - caretX;
    QRect local(x, caret.top(), metrics.horizontalAdvance(all.at(offset)), caret.height());
    return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  FieldLineEdit* edit() const { return static_cast<FieldLineEdit*>(widget()); }
  bool completes() const { return dynamic_cast<ComboBox*>(edit()->field()) != nullptr; }
};

// A suggestion box: an editable combo box around its text field and list
// button, named as its field, as readers expect of a field with a list.
class ComboFieldAccessible : public QAccessibleWidget {
 public:
  explicit ComboFieldAccessible(ComboField* field) : QAccessibleWidget(field, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return field()->lineEdit()->accessibleName();
    if (t == QAccessible::Value) return field()->lineEdit()->text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.expandable = true;
    state.expanded = field()->listPopup()->isVisible();
    state.collapsed = !state.expanded;
    state.supportsAutoCompletion = true;
    return state;
  }

 private:
  ComboField* field() const { return static_cast<ComboField*>(widget()); }
};

// A button of the host's own (a segment, a list button) whose tool tip repeats
// its name: Qt would read the tool tip again as its description.
class ButtonAccessible : public QAccessibleWidget {
 public:
  ButtonAccessible(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) return button()->text();
    if (t == QAccessible::Description && text == QAccessibleWidget::text(QAccessible::Name)) return {};
    return text;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = button()->isCheckable();
    state.checked = button()->isChecked();
    state.pressed = button()->isDown();
    return state;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (button()->isEnabled()) names.prepend(button()->isCheckable() ? toggleAction() : pressAction());
    return names;
  }
  void doAction(const QString& action) override {
    if (button()->isEnabled() && (action == pressAction() || action == toggleAction())) {
      button()->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The date: a spin button whose text is the date as shown (or the shortcut
// being typed). Qt's spin box interface offers a number as its value, which for
// a date editor is always 0; a date has no number a reader could say.
class DateAccessible : public ShownTextWidget {
 public:
  explicit DateAccessible(DateEdit* edit) : ShownTextWidget(edit, QAccessible::SpinBox) {}
  QString shownText() const override { return date()->isTypingShortcut() ? date()->typedText() : date()->text(); }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
  }
  void doAction(const QString& action) override {
    if (action == increaseAction()) {
      date()->stepUp();
      return;
    }
    if (action == decreaseAction()) {
      date()->stepDown();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  DateEdit* date() const { return static_cast<DateEdit*>(widget()); }
};

// Changes only the role; names, states and children still come from Qt's widget interface.
class SegmentGroupAccessible : public QAccessibleWidget {
 public:
  explicit SegmentGroupAccessible(QWidget* bar) : QAccessibleWidget(bar, QAccessible::Grouping) {}
};

// The label of a pop-up's row: the label beside it whose text the window gave
// the pop-up as its accessible name (DesktopWindow's popUpName), or null.
QLabel* rowLabel(const PopUpBox* box) {
  QWidget* row = box->parentWidget();
  if (row == nullptr || box->accessibleName().isEmpty()) return nullptr;
  for (QLabel* label : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (label->text() == box->accessibleName()) return label;
  }
  return nullptr;
}

class PopUpAccessible : public ShownTextWidget {
 public:
  explicit PopUpAccessible(PopUpBox* box) : ShownTextWidget(box, QAccessible::ComboBox) {}
  using ShownText::text;  // its own accessible texts below hide the text interface's otherwise
  // Readers on this platform take a combo box's value from its name (and Qt's
  // bridge announces a change of value as a change of name); the row's label
  // names it through the labelled-by relation.
  QString text(QAccessible::Text t) const override {
    QString chosen = box()->currentText();
    if (t == QAccessible::Value) return chosen;
    // With nothing chosen (an empty store) it is named by what it chooses.
    if (t == QAccessible::Name) return chosen.isEmpty() ? box()->accessibleName() : chosen;
    if (t == QAccessible::Description && rowLabel(box()) == nullptr && !chosen.isEmpty())
      return box()->accessibleName();
    return ShownTextWidget::text(t);
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> related = QAccessibleWidget::relations(match);
    QLabel* label = rowLabel(box());
    if ((match & QAccessible::Label) && label != nullptr && label->buddy() != box()) {
      related.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
    }
    return related;
  }
  QString shownText() const override { return box()->currentText(); }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = box()->view()->isVisible();
    state.collapsed = !state.expanded;
    state.hasPopup = true;
    return state;
  }
  // The menu: the list the pop-up opens, with its items.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == box()->view() ? 0 : -1;
  }
  QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      box()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  // The cast holds because the constructor accepts nothing but a PopUpBox.
  PopUpBox* box() const { return static_cast<PopUpBox*>(widget()); }
};

// The status line: a status bar whose text is what the line says.
class StatusAccessible : public ShownTextWidget {
 public:
  explicit StatusAccessible(StatusLine* line) : ShownTextWidget(line, QAccessible::StatusBar) {}
  QString shownText() const override { return static_cast<StatusLine*>(widget())->text(); }
};

// What the status line says, as a notification in its status bar: readers
// speak a notification when it shows, wherever the focus is, and the line
// shows it anew with each report.
class StatusMessageAccessible : public QAccessibleWidget {
 public:
  StatusMessageAccessible(QWidget* message, StatusLine* line)
      : QAccessibleWidget(message, QAccessible::Notification), line_(line) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return line_->text();
    return QAccessibleWidget::text(t);
  }

 private:
  StatusLine* line_;
};

QAccessibleInterface* hostInterfaces(const QString&, QObject* object) {
  if (auto* edit = qobject_cast<FieldLineEdit*>(object)) return new FieldAccessible(edit);
  if (auto* field = qobject_cast<ComboField*>(object)) return new ComboFieldAccessible(field);
  if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    QObject* parent = button->parent();
    if (qobject_cast<SegmentBar*>(parent) != nullptr) return new ButtonAccessible(button, QAccessible::RadioButton);
    if (qobject_cast<ComboField*>(parent) != nullptr) return new ButtonAccessible(button, QAccessible::Button);
  }
  if (auto* date = qobject_cast<DateEdit*>(object)) return new DateAccessible(date);
  if (auto* box = qobject_cast<PopUpBox*>(object)) return new PopUpAccessible(box);
  if (auto* bar = qobject_cast<SegmentBar*>(object)) return new SegmentGroupAccessible(bar);
  if (auto* line = qobject_cast<StatusLine*>(object)) return new StatusAccessible(line);
  if (auto* line = qobject_cast<StatusLine*>(object->parent()); line != nullptr && object == line->message())
    return new StatusMessageAccessible(line->message(), line);
  if (auto* window = qobject_cast<DesktopWindow*>(object)) return new WindowAccessible(window);
  return nullptr;
}

}  // namespace

PopUpBox::PopUpBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The menu's chosen item is selected even while the menu is closed, so a
    // reader finds it, and hears the item (with currency and owner) chosen by
    // the arrows. A hidden pop-up's (the other mode's, refilled as the form
    // opens) changes quietly: they are no news.
    if (QItemSelectionModel* selection = view()->selectionModel()) {
      const QSignalBlocker quiet(isVisible() ? nullptr : selection);
      selection->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()),
                                 QItemSelectionModel::ClearAndSelect);
    }
    // A hidden pop-up (the other mode's), or one being refilled, tells a reader nothing.
    if (!QAccessible::isActive() || !isVisible() || index < 0) return;
    QAccessibleValueChangeEvent changed(this, currentText());
    QAccessible::updateAccessibility(&changed);
  });
}

void PopUpBox::setItemDetail(int index, const QString& detail) {
  setItemData(index, detail, DetailRole);
  setItemData(index, detail.isEmpty() ? itemText(index) : itemText(index) + QStringLiteral(", ") + detail,
              Qt::AccessibleTextRole);
}

void installAccessibleInterfaces() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(hostInterfaces);
}

QString accessibleNameFor(const std::string& identifier) {
  for (const NamedControl& named : namedControls) {
    // Translated at each call, not stored, so the name follows the locale in force at that time.
    if (named.identifier == identifier) return toQString(hostText(named.key));
  }
  return {};
}

QString listButtonName(const QString& fieldName) {
  // The field name goes in after translation, so each language can put %1 where its grammar needs
  // it; in English "Payee" gives "Show the list for Payee".
  return toQString(hostText("Show the list for %1")).replace(QStringLiteral("%1"), fieldName);
}

}  // namespace lq::gui
