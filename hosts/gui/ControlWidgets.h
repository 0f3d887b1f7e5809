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

// A segmented control: one button per segment, in the segment's width, showing
// its image (a template image tinted with the control's text colour) or else its
// label. The image's accessibility description is the button's accessible name.
// Clicking a segment chooses it through the host.
class SegmentBar : public QWidget {
  Q_OBJECT

 public:
  SegmentBar(SegmentedControl* control, GestureSink& sink, std::filesystem::path bundleDirectory,
             QWidget* parent = nullptr);
  void mirror();
  const std::vector<QToolButton*>& buttons() const { return buttons_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeButtons();
  SegmentedControl* control_;
  GestureSink& sink_;
  std::filesystem::path bundleDirectory_;
  std::vector<QToolButton*> buttons_;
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

 private:
  GestureSink& sink_;
  QWidget* row_;
  std::vector<QPushButton*> chips_;
  std::vector<std::string> shown_;
};

}  // namespace lq::gui
