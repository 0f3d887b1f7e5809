// The desktop host's status line under the widget.
#include "hosts/gui/StatusLine.h"

#include <algorithm>

#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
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

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statusLine"));
  setAccessibleName(tr("Status"));
  offerButton_ = new QPushButton(this);
  offerButton_->setObjectName(QStringLiteral("statusOffer"));
  offerButton_->setFlat(true);
  offerButton_->setFocusPolicy(Qt::TabFocus);
  offerButton_->hide();
  connect(offerButton_, &QPushButton::clicked, this, [this] {
    if (offerHandler_ && offer_ != StatusModel::Offer::None) offerHandler_(offer_);
  });
  expiry_ = new QTimer(this);
  expiry_->setSingleShot(true);
  connect(expiry_, &QTimer::timeout, this, [this] {
    if (refreshHandler_) refreshHandler_();
  });
}

void StatusLine::showLine(const StatusModel::Line& line) {
  text_ = toQString(line.text);
  icon_ = line.kind ? iconFor(*line.kind, style()) : QIcon();
  offer_ = line.offer;
  offerButton_->setText(toQString(line.offerLabel));
  offerButton_->setAccessibleName(toQString(line.offerLabel));
  offerButton_->setVisible(offer_ != StatusModel::Offer::None);
  placeButton();
  expiry_->stop();
  if (line.offerLeft) expiry_->start(static_cast<int>(line.offerLeft->count()) + 1);
  setToolTip(text_);
  setAccessibleDescription(text_);
  update();
}

void StatusLine::showStatus(const WidgetStatus& status) {
  StatusModel::Line line;
  line.text = status.text;
  line.kind = status.kind;
  showLine(line);
}

void StatusLine::clear() { showLine(StatusModel::Line{}); }

void StatusLine::resizeEvent(QResizeEvent*) { placeButton(); }

void StatusLine::placeButton() {
  QSize hint = offerButton_->sizeHint();
  int buttonHeight = std::min(hint.height(), height());
  offerButton_->setGeometry(width() - hint.width() - Padding, (height() - buttonHeight) / 2, hint.width(),
                            buttonHeight);
}

int StatusLine::lineHeight() const { return fontMetrics().height() + 2 * Padding; }

QRect StatusLine::textRect() const {
  int iconSide = fontMetrics().height();
  int left = Padding + (icon_.isNull() ? 0 : iconSide + Padding);
  int right = offerButton_->isVisibleTo(this) ? offerButton_->width() + 2 * Padding : Padding;
  return QRect(left, 0, std::max(0, width() - left - right), height());
}

QString StatusLine::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideRight, textRect().width()); }

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The host's own chrome: the system's colours, apart from the widget's look above it.
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(0, 0, width() - 1, 0);
  if (text_.isEmpty()) return;
  if (!icon_.isNull()) {
    int side = fontMetrics().height();
    icon_.paint(&painter, QRect(Padding, (height() - side) / 2, side, side));
  }
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace lq::gui
