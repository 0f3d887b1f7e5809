// The desktop host's status line under the widget.
#include "hosts/gui/StatusLine.h"

#include <algorithm>

#include <QIcon>
#include <QPainter>
#include <QStyle>

#include "hosts/gui/Look.h"

namespace lq::gui {

namespace {

constexpr int Padding = 4;  // above and below the text, and at either end

QIcon iconFor(WidgetStatus::Kind kind, const QStyle* style) {
  switch (kind) {
    case WidgetStatus::Kind::NotSaved:
    case WidgetStatus::Kind::NotUndone:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case WidgetStatus::Kind::Saved:
    case WidgetStatus::Kind::Undone:
      return style->standardIcon(QStyle::SP_DialogApplyButton);
    case WidgetStatus::Kind::Discarded:
    case WidgetStatus::Kind::DoneUnavailable:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case WidgetStatus::Kind::DoneAvailable:
    case WidgetStatus::Kind::FormOpened:
      break;
  }
  return {};
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statusLine"));
  setAccessibleName(tr("Status"));
}

void StatusLine::showStatus(const WidgetStatus& status) {
  text_ = toQString(status.text);
  icon_ = iconFor(status.kind, style());
  setToolTip(text_);
  setAccessibleDescription(text_);
  update();
}

void StatusLine::clear() {
  text_.clear();
  icon_ = QIcon();
  setToolTip(QString());
  setAccessibleDescription(QString());
  update();
}

int StatusLine::lineHeight() const { return fontMetrics().height() + 2 * Padding; }

QRect StatusLine::textRect() const {
  int iconSide = fontMetrics().height();
  int left = Padding + (icon_.isNull() ? 0 : iconSide + Padding);
  return QRect(left, 0, std::max(0, width() - left - Padding), height());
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
