// The desktop host's date control: Qt's date editor with its calendar, and the
// short ways people type a date in finance tools.
#pragma once

#include <QDateTimeEdit>
#include <QLineEdit>

#include <functional>
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace lq::gui {

// A date editor whose sections work as Qt's do, and which also takes a typed
// shortcut: "t" (today), "y" or "-1" (yesterday), "+N" or "-N" days from today,
// a bare day number (that day of this month), or a whole date (ISO, or the
// locale's short form). A shortcut begins with one of t, y, +, - or a digit and
// shows over the editor while it is typed; Return or leaving the control sets
// the date it names (keeping the time of day), through dateTimeChanged like
// any other change. Escape drops the typed text. A text that names no date
// sets nothing and is not dropped silently: it stays, marked as refused, with
// the reason as tool tip and accessible description, until a text that names
// a date is applied or the text is dropped; the host library reads the text
// (ExtensionHost::pickTypedDate), so the status line says why and Done is
// refused meanwhile. A date set otherwise (the calendar, the model), and
// hiding the control (the form collapsing), drop the typed text.
class DateEdit : public QDateTimeEdit {
  Q_OBJECT

 public:
  // Applies a typed text, with the editor's own reading of a whole date when
  // it makes one: true when the text named a date (the host picked it).
  using ApplyTyped = std::function<bool(const std::string& typed, std::optional<Date> wholeDate)>;

  explicit DateEdit(QWidget* parent = nullptr);
  // How typed texts are applied, and what to tell when the typed text is dropped.
  void setTypedDateHandlers(ApplyTyped apply, std::function<void()> dropped);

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
  ApplyTyped apply_;
  std::function<void()> dropped_;
};

}  // namespace lq::gui
