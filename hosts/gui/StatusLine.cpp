// The desktop host's status line under the widget.
#include "hosts/gui/StatusLine.h"

#include <algorithm>

#include <QAccessible>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include "hosts/gui/Look.h"

namespace lq::gui {

namespace {

constexpr int Padding = 4;  // above and below the text, and at either end

QIcon iconFor(WidgetStatus::Kind kind, const QStyle* style) {
  switch (kind) {
    case WidgetStatus::Kind::NotSaved:
    case WidgetStatus::Kind::NotUndone:
    case WidgetStatus::Kind::NotKept:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case WidgetStatus::Kind::Saved:
    case WidgetStatus::Kind::Undone:
      return style->standardIcon(QStyle::SP_DialogApplyButton);
    case WidgetStatus::Kind::Discarded:
    case WidgetStatus::Kind::DoneUnavailable:
    case WidgetStatus::Kind::LastTimeOffered:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case WidgetStatus::Kind::DoneAvailable:
    case WidgetStatus::Kind::FormOpened:
    case WidgetStatus::Kind::LastTimeWithdrawn:
      break;
  }
  return {};
}

// Whether a report tells of something that happened, rather than of the form's state.
bool isOutcome(WidgetStatus::Kind kind) {
  switch (kind) {
    case WidgetStatus::Kind::DoneUnavailable:
    case WidgetStatus::Kind::DoneAvailable:
    case WidgetStatus::Kind::FormOpened:
      return false;
    default:
      return true;
  }
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statusLine"));
  setAccessibleName(tr("Status"));
  offerButton_ = new QPushButton(this);
  offerButton_->setObjectName(QStringLiteral("statusOffer"));
  offerButton_->setFlat(true);
  offerButton_->setFocusPolicy(Qt::TabFocus);
  offerButton_->hide();
  message_ = new QWidget(this);
  message_->setObjectName(QStringLiteral("statusMessage"));
  message_->setAttribute(Qt::WA_TransparentForMouseEvents);
  message_->hide();
  connect(offerButton_, &QPushButton::clicked, this, [this] {
    if (offerHandler_ && offer_ != StatusModel::Offer::None) offerHandler_(offer_);
  });
  expiry_ = new QTimer(this);
  expiry_->setSingleShot(true);
  connect(expiry_, &QTimer::timeout, this, [this] {
    if (refreshHandler_) refreshHandler_();
  });
}

void StatusLine::showLine(const StatusModel::Line& line) { display(line, false); }

void StatusLine::showReport(const StatusModel::Line& line, const WidgetStatus& status) {
  display(line, isOutcome(status.kind));
}

void StatusLine::display(const StatusModel::Line& line, bool news) {
  const QString before = text_;
  text_ = toQString(line.text);
  icon_ = line.kind ? iconFor(*line.kind, style()) : QIcon();
  offer_ = line.offer;
  offerButton_->setText(toQString(line.offerLabel));
  // Qt says a change of name to assistive technology even when there is none.
  if (QString label = toQString(line.offerLabel); offerButton_->accessibleName() != label)
    offerButton_->setAccessibleName(label);
  offerButton_->setVisible(offer_ != StatusModel::Offer::None);
  placeButton();
  expiry_->stop();
  if (line.offerLeft) expiry_->start(static_cast<int>(line.offerLeft->count()) + 1);
  updateGeometry();
  update();
  if (text_ == before && !news) return;
  if (text_ != before) {
    emit textChanged();
    if (QAccessible::isActive()) {
      QAccessibleTextUpdateEvent changed(this, 0, before, text_);
      QAccessible::updateAccessibility(&changed);
    }
  }
  // A reader follows a status bar's text only where the focus is, and after
  // Done it has left the form; a notification that shows is spoken wherever
  // the focus is. News shows it again even in the same words: a second
  // identical save is a second save.
  message_->hide();
  message_->setGeometry(textRect(width()));
  message_->setVisible(!text_.isEmpty());
}

void StatusLine::showStatus(const WidgetStatus& status) {
  StatusModel::Line line;
  line.text = status.text;
  line.kind = status.kind;
  showReport(line, status);
}

void StatusLine::clear() { showLine(StatusModel::Line{}); }

void StatusLine::resizeEvent(QResizeEvent*) {
  placeButton();
  message_->setGeometry(textRect(width()));
}

void StatusLine::placeButton() {
  // At the end of the first line, however many lines the text takes.
  QSize hint = offerButton_->sizeHint();
  int buttonHeight = std::min(hint.height(), lineHeight());
  offerButton_->setGeometry(width() - hint.width() - Padding, (lineHeight() - buttonHeight) / 2, hint.width(),
                            buttonHeight);
}

int StatusLine::lineHeight() const { return fontMetrics().height() + 2 * Padding; }

QRect StatusLine::textRect(int width) const {
  int iconSide = fontMetrics().height();
  int left = Padding + (icon_.isNull() ? 0 : iconSide + Padding);
  int right = offer_ != StatusModel::Offer::None ? offerButton_->sizeHint().width() + 2 * Padding : Padding;
  return QRect(left, Padding, std::max(1, width - left - right), std::max(0, height() - 2 * Padding));
}

QStringList StatusLine::wrappedLines(int textWidth) const {
  QStringList lines;
  if (text_.isEmpty()) return lines;
  // At spaces where it can, inside a word (a long account name) where it must.
  QTextLayout layout(text_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(textWidth);
    QString part = text_.mid(line.textStart(), line.textLength());
    while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
    lines << part;
  }
  layout.endLayout();
  return lines;
}

QStringList StatusLine::shownLines() const { return wrappedLines(textRect(width()).width()); }

int StatusLine::heightForWidth(int width) const {
  auto lines = static_cast<int>(std::max<qsizetype>(1, wrappedLines(textRect(width).width()).size()));
  return lineHeight() + (lines - 1) * fontMetrics().lineSpacing();
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The host's own chrome: the system's colours, apart from the widget's look above it.
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(0, 0, width() - 1, 0);
  if (text_.isEmpty()) return;
  const QFontMetrics metrics = fontMetrics();
  if (!icon_.isNull()) {
    int side = metrics.height();
    icon_.paint(&painter, QRect(Padding, Padding, side, side));
  }
  painter.setPen(palette().color(QPalette::WindowText));
  QRect room = textRect(width());
  int y = room.top();
  for (const QString& line : shownLines()) {
    painter.drawText(QRect(room.left(), y, room.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += metrics.lineSpacing();
  }
}

}  // namespace lq::gui
