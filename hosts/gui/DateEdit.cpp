// The desktop host's date control: typed shortcuts over Qt's date editor.
#include "hosts/gui/DateEdit.h"

#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>

#include "hosts/common/HostText.h"
#include "hosts/gui/Look.h"

namespace lq::gui {

namespace {

bool startsShortcut(QChar c) {
  return c.isDigit() || c == u'+' || c == u'-' || c.toLower() == u't' || c.toLower() == u'y';
}

Date toDate(const QDateTime& dateTime) { return Date(std::chrono::milliseconds(dateTime.toMSecsSinceEpoch())); }

// A whole date as people write one: ISO first, then the locale's and the editor's own forms.
QDate wholeDate(const QString& text, const QString& displayFormat) {
  QString trimmed = text.trimmed();
  QLocale locale;
  for (const QString& format : {QStringLiteral("yyyy-M-d"), locale.dateFormat(QLocale::ShortFormat),
                                locale.dateFormat(QLocale::LongFormat), displayFormat}) {
    QDate date = locale.toDate(trimmed, format);
    if (date.isValid()) return date;
  }
  return {};
}

}  // namespace

DateEdit::DateEdit(QWidget* parent) : QDateTimeEdit(parent) {
  typed_ = new QLineEdit(this);
  typed_->setObjectName(QStringLiteral("typedDate"));
  typed_->setFocusPolicy(Qt::NoFocus);  // the editor keeps the focus and feeds the text
  typed_->setReadOnly(true);
  typed_->hide();
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { dropTyped(); });
}

void DateEdit::hideEvent(QHideEvent* event) {
  QDateTimeEdit::hideEvent(event);
  dropTyped();
}

void DateEdit::resizeEvent(QResizeEvent* event) {
  QDateTimeEdit::resizeEvent(event);
  // Over the editor's text, leaving its calendar button free.
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  QRect text = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
  typed_->setGeometry(text.isValid() ? text : rect());
}

void DateEdit::setRefused(bool refused) {
  refused_ = refused;
  QString reason =
      refused ? toQString(hostText("Not a date: type t, y, +N or -N days, a day of this month, or a date")) : QString();
  typed_->setToolTip(reason);
  setToolTip(reason);
  setAccessibleDescription(reason);
  typed_->setProperty("lqRefused", refused);
  typed_->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 2px solid #d9342b; }") : QString());
}

void DateEdit::setTypedDateHandlers(ApplyTyped apply, std::function<void()> dropped) {
  apply_ = std::move(apply);
  dropped_ = std::move(dropped);
}

void DateEdit::dropTyped() {
  const bool wasRefused = refused_;
  typed_->clear();
  typed_->hide();
  setRefused(false);
  if (wasRefused && dropped_) dropped_();
}

bool DateEdit::commitTyped() {
  if (!typed_->isVisible()) return false;
  // The host library reads the text by the rule every host shares; the
  // editor adds its own reading of a whole date in the locale's forms.
  std::optional<Date> whole;
  if (QDate day = wholeDate(typed_->text(), displayFormat()); day.isValid())
    whole = toDate(QDateTime(day, dateTime().time()));
  if (!apply_ || !apply_(fromQString(typed_->text()), whole)) {
    setRefused(true);
    return false;
  }
  refused_ = false;  // the host's refusal went with the date it picked
  dropTyped();       // also when the date was already the one named
  return true;
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
  Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  QString text = event->text();
  bool printable = modifiers == Qt::NoModifier && text.size() == 1 && text.front().isPrint();
  if (!typed_->isVisible()) {
    if (!printable || !startsShortcut(text.front())) return QDateTimeEdit::keyPressEvent(event);
    typed_->show();
  }
  event->accept();
  // A refused text stays marked while the person mends it, until Return or
  // leaving applies it again.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      commitTyped();
      return;
    case Qt::Key_Escape:
      dropTyped();
      return;
    case Qt::Key_Backspace:
      typed_->backspace();
      if (typed_->text().isEmpty()) dropTyped();
      return;
    default:
      if (printable) typed_->setText(typed_->text() + text);
      return;
  }
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
  QDateTimeEdit::focusOutEvent(event);
  // Leaving the control sets the typed date. The focus may be moving while the
  // window mirrors the model, when changes are not taken: the date follows after.
  if (typed_->isVisible() && !refused_) QTimer::singleShot(0, this, [this] { commitTyped(); });
}

}  // namespace lq::gui
