// The segmented control and the candidate strip of the desktop host.
#pragma once

#include <filesystem>
#include <vector>

#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "hosts/gui/Gestures.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TouchBar.h"

namespace lq::gui {

// A segmented control: one button per segment, showing its image (a template
// image tinted with the control's text colour) or else its label. The segments
// share the bar's width in proportion to their own widths. To assistive
// technology the bar is a group of radio buttons named by the control's
// accessible name; each segment is named by its image's accessibility
// description. Clicking a segment chooses it through the host; with the
// keyboard focus on the chosen segment, Left and Right choose its neighbour.
class SegmentBar : public QWidget {
  Q_OBJECT

 public:
  SegmentBar(SegmentedControl* control, GestureSink& sink, std::filesystem::path bundleDirectory,
             QWidget* parent = nullptr);
  void mirror();
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  // The button of the chosen segment, which takes the keyboard focus; else the first, or null.
  QPushButton* focusButton() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeButtons();
  SegmentedControl* control_;
  GestureSink& sink_;
  std::filesystem::path bundleDirectory_;
  std::vector<QPushButton*> buttons_;
};

// The candidate row of the focused suggestion box, as a strip of chips under
// the form. Clicking a chip taps that candidate through the host.
class CandidateStrip : public QWidget {
  Q_OBJECT

 public:
  CandidateStrip(GestureSink& sink, QWidget* parent = nullptr);
  // Shows the candidates of `item`, or hides the strip when there is none to show a row for.
  void mirror(const CandidateListTouchBarItem* item);
  const std::vector<QPushButton*>& chips() const { return chips_; }
  static constexpr int stripHeight = 30;
  // At most this many chips, the first candidates: more than the row can show.
  static constexpr std::size_t mostChips = 24;

 private:
  GestureSink& sink_;
  QWidget* row_;
  std::vector<QPushButton*> chips_;
  CandidateList shown_;
};

}  // namespace lq::gui
