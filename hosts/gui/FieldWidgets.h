// The text fields of the desktop host: a line edit whose every edit and key goes
// through the window's field editor, and the combo box built from it with its list.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QWidget>

#include "hosts/gui/Gestures.h"
#include "platform/ui/TextField.h"

namespace lq::gui {

// Shows a text field of the model. It never edits its own text: typing,
// pasting, deletions and key commands become gestures on the extension host,
// and the text and selection come back from the field editor when mirrored.
// Contract: Tab, Return, Left, Right, Up, Down, Backspace, Delete, Home and
// End become the field editor's key commands (the widget's controller sees
// them first); Shift-Tab is offered to the controller, and when declined moves
// back along the full key order (which reaches buttons, segments and pop-ups);
// Escape closes the combo box's open list, else presses Cancel; printable keys and committed input-method text
// are typed one character at a time; Ctrl+V and the middle button paste as one
// insertion; Ctrl+Z undoes the typing in the field (Ctrl+Shift+Z, Ctrl+Y redo). A click into a field that is not being
// edited focuses it through the host (its end-of-editing steps run first and may keep the focus where it is).
class FieldLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  FieldLineEdit(TextField* field, GestureSink& sink, QWidget* parent = nullptr);

  TextField* field() const { return field_; }
  // Mirrors the model: the field editor's text and selection while this field
  // is being edited, else the field's value; placeholder, colours, font, flags.
  void mirror();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool isBeingEdited() const;
  bool ensureEditing();
  void pushSelectionToEditor();
  void typeText(const QString& text);
  void paste(const QString& text);

  TextField* field_;
  GestureSink& sink_;
};

class ComboField;

// The open list of a combo box: a popup below the field. Clicking an entry or
// pressing Return chooses it; Escape or a click elsewhere closes the list.
class ListPopup : public QListWidget {
  Q_OBJECT

 public:
  ListPopup(ComboField& owner, GestureSink& sink);
  void mirror(const ComboBox& combo, const QRect& fieldRectOnScreen);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void choose(QListWidgetItem* item);
  ComboField& owner_;
  GestureSink& sink_;
};

// A combo box of the model: its line edit, an arrow that opens and closes the list, and the list.
class ComboField : public QWidget {
  Q_OBJECT

 public:
  ComboField(ComboBox* combo, GestureSink& sink, QWidget* parent = nullptr);
  ~ComboField() override;

  ComboBox* combo() const { return combo_; }
  FieldLineEdit* lineEdit() const { return edit_; }
  QToolButton* arrowButton() const { return arrow_; }
  ListPopup* listPopup() const { return popup_; }
  void mirror();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ComboBox* combo_;
  GestureSink& sink_;
  FieldLineEdit* edit_;
  QToolButton* arrow_;
  ListPopup* popup_;
};

}  // namespace lq::gui
