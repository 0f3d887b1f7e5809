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

// Text with a sign of its kind, and a button for what the line offers (Undo,
// Restore) at the right end of its first line. It keeps the height of one
// line while empty, so that the window does not change size when a short
// report comes; a text too long for one line wraps onto more (never cut), and
// the window grows to show it. An offer with a time limit goes from the line
// when its time runs out. To assistive technology it is a status bar whose
// text is the line's, with a notification that shows for each new report.
class StatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // Shows `line` in place of what the line showed.
  void showLine(const StatusModel::Line& line);
  // Shows `line` after the report `status`: an outcome (a save, an undo, a
  // refusal) is announced even when its text is the one shown before, since
  // it is news; a hint only when its text changed.
  void showReport(const StatusModel::Line& line, const WidgetStatus& status);
  // Shows `status` alone, with no offer.
  void showStatus(const WidgetStatus& status);
  void clear();
  // Called with the offer shown when its button is pressed.
  void setOfferHandler(std::function<void(StatusModel::Offer)> handler) { offerHandler_ = std::move(handler); }
  // Called when the line should be shown afresh (an offer's time ran out).
  void setRefreshHandler(std::function<void()> handler) { refreshHandler_ = std::move(handler); }
  // The button of the offer shown; hidden when there is none.
  QPushButton* offerButton() const { return offerButton_; }
  // Over the text, what assistive technology meets as the line's notification:
  // shown while there is text, and shown anew for each report to announce.
  QWidget* message() const { return message_; }
  // The whole text shown, or "" when the line is empty.
  QString text() const { return text_; }
  // The text as drawn at the line's width, one entry per line.
  QStringList shownLines() const;
  // One line of the window's font with room above and below.
  int lineHeight() const;
  // The height the line needs at `width`: one line, or as many as its text wraps to.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  // The text changed, and with it perhaps the height the line needs.
  void textChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The room for the text at the line's width `width`.
  QRect textRect(int width) const;
  QStringList wrappedLines(int textWidth) const;
  void display(const StatusModel::Line& line, bool news);
  void placeButton();
  QString text_;
  QIcon icon_;  // the sign of the status's kind
  StatusModel::Offer offer_ = StatusModel::Offer::None;
  QPushButton* offerButton_ = nullptr;
  QWidget* message_ = nullptr;
  QTimer* expiry_ = nullptr;
  std::function<void(StatusModel::Offer)> offerHandler_;
  std::function<void()> refreshHandler_;
};

}  // namespace lq::gui
