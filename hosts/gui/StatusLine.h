// The desktop host's status line: what the widget tells the person outside its
// form, on a line of the window under the widget's own view, in the system's
// palette.
#pragma once

#include <functional>

#include <QIcon>
#include <QString>
#include <QWidget>

#include "hosts/common/StatusModel.h"
#include "platform/ui/WidgetController.h"

class QPushButton;
class QTimer;

namespace lq::gui {

// One line of text with a sign of its kind, and a button for what the line
// offers (Undo, Restore) at its right end. It keeps its height while empty,
// so that the window does not change size when a report comes; a text too
// long for the line is cut with "…" and shown whole in the tool tip. An
// offer with a time limit goes from the line when its time runs out.
class StatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // Shows `line` in place of what the line showed.
  void showLine(const StatusModel::Line& line);
  // Shows `status` alone, with no offer.
  void showStatus(const WidgetStatus& status);
  void clear();
  // Called with the offer shown when its button is pressed.
  void setOfferHandler(std::function<void(StatusModel::Offer)> handler) { offerHandler_ = std::move(handler); }
  // Called when the line should be shown afresh (an offer's time ran out).
  void setRefreshHandler(std::function<void()> handler) { refreshHandler_ = std::move(handler); }
  // The button of the offer shown; hidden when there is none.
  QPushButton* offerButton() const { return offerButton_; }
  // The whole text shown, or "" when the line is empty.
  QString text() const { return text_; }
  // The text as drawn in the line's width (cut with "…" when it does not fit).
  QString shownText() const;
  // One line of the window's font with room above and below.
  int lineHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect textRect() const;
  void placeButton();
  QString text_;
  QIcon icon_;  // the sign of the status's kind
  StatusModel::Offer offer_ = StatusModel::Offer::None;
  QPushButton* offerButton_ = nullptr;
  QTimer* expiry_ = nullptr;
  std::function<void(StatusModel::Offer)> offerHandler_;
  std::function<void()> refreshHandler_;
};

}  // namespace lq::gui
