// The desktop host's status line: what the widget tells the person outside its
// form, on a line of the window under the widget's own view, in the system's
// palette.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include "platform/ui/WidgetController.h"

namespace lq::gui {

// One line of text with a sign of its kind. It keeps its height while empty,
// so that the window does not change size when a report comes; a text too
// long for the line is cut with "…" and shown whole in the tool tip.
class StatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // Shows `status` in place of what the line showed.
  void showStatus(const WidgetStatus& status);
  void clear();
  // The whole text shown, or "" when the line is empty.
  QString text() const { return text_; }
  // The text as drawn in the line's width (cut with "…" when it does not fit).
  QString shownText() const;
  // One line of the window's font with room above and below.
  int lineHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect textRect() const;
  QString text_;
  QIcon icon_;  // the sign of the status's kind
};

}  // namespace lq::gui
