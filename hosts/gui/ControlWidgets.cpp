// The segmented control and the candidate strip of the desktop host.
#include "hosts/gui/ControlWidgets.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include "hosts/common/HostText.h"
#include "hosts/gui/Look.h"

namespace lq::gui {

// SegmentBar ------------------------------------------------------------------

SegmentBar::SegmentBar(SegmentedControl* control, GestureSink& sink, std::filesystem::path bundleDirectory,
                       QWidget* parent)
    : QWidget(parent), control_(control), sink_(sink), bundleDirectory_(std::move(bundleDirectory)) {
  setObjectName(toQString(control->identifier()));
  mirror();
}

void SegmentBar::mirror() {
  auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, control_->segmentCount()));
  while (buttons_.size() < count) {
    auto* button = new QPushButton(this);
    button->setProperty("lqSegment", true);
    // Checkable and exclusive: assistive technology sees radio buttons, as the segments behave.
    button->setCheckable(true);
    button->setAutoExclusive(true);
    // The keyboard reaches segments through the window's key order; a click leaves the focus where it is.
    button->setFocusPolicy(Qt::TabFocus);
    auto index = static_cast<std::int64_t>(buttons_.size());
    std::string name = control_->identifier();
    connect(button, &QPushButton::clicked, this, [this, name, index] {
      sink_.perform([name, index](ExtensionHost& host) { return host.chooseSegment(name, index); });
    });
    button->show();
    buttons_.push_back(button);
  }
  while (buttons_.size() > count) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  QColor tint = textColorInPalette(control_->textColor(), palette(), QPalette::ButtonText);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto segment = static_cast<std::int64_t>(i);
    QPushButton* button = buttons_[i];
    button->setProperty("lqFirst", i == 0);
    button->setProperty("lqLast", i + 1 == buttons_.size());
    QString label = toQString(control_->labelForSegment(segment));
    const SegmentImage* image = control_->imageForSegment(segment);
    QIcon icon = image != nullptr ? segmentIcon(bundleDirectory_, image->name, image->isTemplate, tint, 16) : QIcon();
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    // An image stands alone; the label shows only where there is none.
    button->setText(icon.isNull() ? label : QString());
    QString description = image != nullptr && !image->accessibilityDescription.empty()
                              ? toQString(image->accessibilityDescription)
                              : label;
    // Qt says a change of name to assistive technology even when there is none.
    if (button->accessibleName() != description) button->setAccessibleName(description);
    button->setToolTip(description);
    bool chosen = control_->selectedSegment() == segment;
    // An exclusive button refuses to be unchecked while no other is checked (no segment chosen).
    if (!chosen && button->isChecked()) button->setAutoExclusive(false);
    button->setChecked(chosen);
    button->setAutoExclusive(true);
    button->setEnabled(control_->isEnabled());
  }
  placeButtons();
}

void SegmentBar::resizeEvent(QResizeEvent*) { placeButtons(); }

QPushButton* SegmentBar::focusButton() const {
  for (QPushButton* button : buttons_) {
    if (button->isChecked()) return button;
  }
  return buttons_.empty() ? nullptr : buttons_.front();
}

void SegmentBar::placeButtons() {
  // The bar spans its row like the fields below it; segments keep their proportions.
  // A segment without a width of its own takes the average of the others.
  double fixed = 0;
  int sized = 0;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    double w = control_->widthForSegment(static_cast<std::int64_t>(i));
    if (w > 0) {
      fixed += w;
      ++sized;
    }
  }
  double unsizedWidth = sized > 0 ? fixed / sized : 1;
  double total = 0;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    double w = control_->widthForSegment(static_cast<std::int64_t>(i));
    total += w > 0 ? w : unsizedWidth;
  }
  double scale = total > 0 ? width() / total : 0;
  double x = 0;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    double w = control_->widthForSegment(static_cast<std::int64_t>(i));
    w = (w > 0 ? w : unsizedWidth) * scale;
    // Neighbours share a border line.
    int left = toPixels(x) - (i > 0 ? 1 : 0);
    int right = toPixels(x + w);
    buttons_[i]->setGeometry(left, 0, right - left, height());
    x += w;
  }
}

// CandidateStrip --------------------------------------------------------------

CandidateStrip::CandidateStrip(GestureSink& sink, QWidget* parent) : QWidget(parent), sink_(sink) {
  setObjectName(QStringLiteral("candidateStrip"));
  setAccessibleName(toQString(hostText("Suggestions")));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // the strip never takes the focus from the field it serves
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row is as wide as its chips: each shows its whole name, and those
  // past the strip's end are clipped, never squeezed to a letter or two.
  scroll->setWidgetResizable(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  row_ = new QWidget;
  auto* rowLayout = new QHBoxLayout(row_);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(6);
  rowLayout->addStretch(1);
  scroll->setWidget(row_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 3, 18, 7);
  layout->addWidget(scroll);
  setFixedHeight(stripHeight);
  hide();
}

void CandidateStrip::mirror(const CandidateListTouchBarItem* item) {
  if (item == nullptr) {
    hide();
    return;
  }
  if (item->candidates() != shown_) {
    // A chip may be the sender of the click being handled; it goes once that is done.
    for (QPushButton* chip : chips_) {
      chip->hide();
      chip->deleteLater();
    }
    chips_.clear();
    auto* rowLayout = static_cast<QHBoxLayout*>(row_->layout());
    // The first letter of a word in a long list matches thousands of entries;
    // a chip each would cost the keystroke a widget per entry for a row that
    // shows a few of them. Typing on narrows the rest down.
    const std::size_t shown = std::min(item->candidates().size(), mostChips);
    for (std::size_t i = 0; i < shown; ++i) {
      auto* chip = new QPushButton(toQString(item->candidates()[i]), row_);
      chip->setProperty("lqChip", true);
      chip->setFocusPolicy(Qt::NoFocus);
      chip->setFixedHeight(20);
      chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      auto index = static_cast<std::int64_t>(i);
      connect(chip, &QPushButton::clicked, this,
              [this, index] { sink_.perform([index](ExtensionHost& host) { return host.tapCandidate(index); }); });
      rowLayout->insertWidget(static_cast<int>(i), chip);
      chip->show();
      chips_.push_back(chip);
    }
    shown_ = item->candidates();
    rowLayout->activate();
    row_->adjustSize();
  }
  show();
}

}  // namespace lq::gui
