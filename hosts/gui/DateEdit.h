// The desktop host's date control: Qt's date editor with its calendar, and the
// short ways people type a date in finance tools.
#pragma once

#include <QDateTimeEdit>
#include <QLineEdit>

namespace lq::gui {

// A date editor whose sections work as Qt's do, and which also takes a typed
// shortcut: "t" (today), "y" or "-1" (yesterday), "+N" or "-N" days from today,
// a bare day number (that day of this month), or a whole date (ISO, or the
// locale's short form). A shortcut begins with one of t, y, +, - or a digit and
// shows over the editor while it is typed; Return or leaving the control sets
// the date it names (keeping the time of day), through dateTimeChanged like
// any other change. Escape drops the typed text. A text that names no date
// sets nothing and is not dropped silently: it stays, marked as refused, with
// the reason as tool tip and accessible description, until the next key.
// A date set otherwise (the calendar, the model), and hiding the control
// (the form collapsing), drop the typed text.
class DateEdit : public QDateTimeEdit {
  Q_OBJECT

 public:
  explicit DateEdit(QWidget* parent = nullptr);

  // Whether a shortcut is being typed (or a refused one is shown).
  bool isTypingShortcut() const { return typed_->isVisible(); }
  QString typedText() const { return typed_->text(); }
  bool isRefused() const { return refused_; }
  // Sets the date the typed text names; true when it named one (the text is then gone).
  bool commitTyped();
  void dropTyped();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setRefused(bool refused);
  QLineEdit* typed_;
  bool refused_ = false;
};

}  // namespace lq::gui
