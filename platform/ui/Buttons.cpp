// Buttons, check boxes, segmented controls, pop-up buttons and date pickers.
#include "platform/ui/Buttons.h"

#include <algorithm>

namespace {

// Changes the state of buttons, segmented controls, pop-up buttons and date pickers on top of
// Control. The setters store a value and report it through didChange, while the perform methods
// first ask acceptsGesture, then go through those setters and finish with sendAction. The action
// therefore goes out after the new value is stored, and a target that reads the sender sees the
// new value. The result of sendAction is dropped, so true from a perform method means that the
// gesture was accepted, not that a target received it.
bool acceptsGesture(const lq::Control& control) {
  return control.isEnabled() && !control.isHiddenOrHasHiddenAncestor();
}

}  // namespace

namespace lq {

// Button --------------------------------------------------------------------

void Button::setTitle(std::string title) {
  title_ = std::move(title);
  // Without this reset, attributedTitle() would go on returning the old styled text beside the new
  // plain title.
  attributedTitle_.reset();
  didChange("title");
}

void Button::setAttributedTitle(AttributedString title) {
  // The plain string has to be copied first, because the next line moves the whole title away.
  title_ = title.string;
  attributedTitle_ = std::move(title);
  didChange("title");
}

void Button::setState(int state) {
  if (type_ == Type::Push) return;
  // Any value other than 0 counts as on, so 2 and -1 both become 1 and the comparison below sees a
  // 0 or a 1.
  int normalised = state == 0 ? 0 : 1;
  if (state_ == normalised) return;
  state_ = normalised;
  didChange("state");
}

bool Button::performClick() {
  if (!acceptsGesture(*this)) return false;
  if (type_ == Type::CheckBox) setState(state_ == 0 ? 1 : 0);
  sendAction();
  return true;
}

// SegmentedControl ----------------------------------------------------------

void SegmentedControl::setSegmentCount(std::int64_t count) {
  // The negative count is raised to 0 before the cast, which would otherwise turn -1 into a huge
  // size. Segments that remain keep their width, label and image; added ones start empty.
  segments_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, count)));
  // With segment 2 selected, shrinking to 2 segments gives 2 >= 2 and clears the selection;
  // segment 1 would stay selected.
  if (selected_ >= count) selected_ = -1;
  didChange("segments");
}

void SegmentedControl::setSelectedSegment(std::int64_t segment) {
  std::int64_t next = valid(segment) ? segment : -1;
  if (selected_ == next) return;
  selected_ = next;
  didChange("selectedSegment");
}

double SegmentedControl::widthForSegment(std::int64_t segment) const {
  // 0 is also the width of a new segment, so a caller cannot tell a bad index from a width that
  // was never set.
  return valid(segment) ? segments_[static_cast<std::size_t>(segment)].width : 0;
}

void SegmentedControl::setWidth_forSegment(double width, std::int64_t segment) {
  if (!valid(segment)) return;
  segments_[static_cast<std::size_t>(segment)].width = width;
  didChange("segments");
}

std::string SegmentedControl::labelForSegment(std::int64_t segment) const {
  return valid(segment) ? segments_[static_cast<std::size_t>(segment)].label : std::string();
}

void SegmentedControl::setLabel_forSegment(std::string label, std::int64_t segment) {
  if (!valid(segment)) return;
  segments_[static_cast<std::size_t>(segment)].label = std::move(label);
  didChange("segments");
}

SegmentImage* SegmentedControl::imageForSegment(std::int64_t segment) {
  if (!valid(segment)) return nullptr;
  auto& image = segments_[static_cast<std::size_t>(segment)].image;
  // The pointer leads into the segment itself, so it must not be kept across setSegmentCount,
  // which can move or drop segments.
  return image ? &*image : nullptr;
}

const SegmentImage* SegmentedControl::imageForSegment(std::int64_t segment) const {
  // The cast only lets both overloads share one lookup, which changes nothing; the result is const
  // again for the caller.
  return const_cast<SegmentedControl*>(this)->imageForSegment(segment);
}

void SegmentedControl::setImage_forSegment(SegmentImage image, std::int64_t segment) {
  if (!valid(segment)) return;
  // The whole SegmentImage is replaced, so a description or template flag set earlier survives
  // only if the new image carries it.
  segments_[static_cast<std::size_t>(segment)].image = std::move(image);
  didChange("segments");
}

void SegmentedControl::setImageAccessibilityDescription_forSegment(std::string description, std::int64_t segment) {
  SegmentImage* image = imageForSegment(segment);
  // Null stands for a bad index as well as a segment without an image, so the image has to be set
  // before its description.
  if (image == nullptr) return;
  image->accessibilityDescription = std::move(description);
  didChange("segments");
}

void SegmentedControl::setImageTemplate_forSegment(bool isTemplate, std::int64_t segment) {
  SegmentImage* image = imageForSegment(segment);
  if (image == nullptr) return;
  image->isTemplate = isTemplate;
  didChange("segments");
}

bool SegmentedControl::performSelectSegment(std::int64_t segment) {
  // The index is checked here because setSelectedSegment would take a bad one as a request to
  // deselect.
  if (!acceptsGesture(*this) || !valid(segment)) return false;
  setSelectedSegment(segment);
  // Sent even when the segment was already selected and the setter changed nothing.
  sendAction();
  return true;
}

// PopUpButton ---------------------------------------------------------------

void PopUpButton::removeAllItems() {
  items_.clear();
  selected_ = -1;
  didChange("items");
}

void PopUpButton::addItemWithTitle(const std::string& title) {
  std::int64_t existing = indexOfItemWithTitle(title);
  // The title is remembered because erasing an item shifts the indexes after it. With A, B, C and
  // B selected, adding A again gives B, C, A, and B is found anew at 0.
  std::string selectedTitle = titleOfSelectedItem();
  if (existing >= 0) items_.erase(items_.begin() + existing);
  // The new item has no attributed title and no detail, so a replaced item loses both.
  items_.push_back(MenuItem{title, std::nullopt, {}});
  // The selection follows its item; a replaced selected item stays selected at its new place.
  if (selected_ >= 0) selected_ = indexOfItemWithTitle(selectedTitle);
  // This also applies to a filled list whose selection was cleared: item 0 becomes selected, not
  // the item just added.
  if (selected_ < 0) selected_ = 0;
  didChange("items");
}

std::vector<std::string> PopUpButton::itemTitles() const {
  std::vector<std::string> titles;
  for (const auto& item : items_) titles.push_back(item.title);
  return titles;
}

const MenuItem* PopUpButton::itemAtIndex(std::int64_t index) const {
  if (index < 0 || index >= numberOfItems()) return nullptr;
  // Points into the vector, so adding or removing items can invalidate it.
  return &items_[static_cast<std::size_t>(index)];
}

void PopUpButton::setAttributedTitle_forItemAtIndex(AttributedString title, std::int64_t index) {
  if (index < 0 || index >= numberOfItems()) return;
  items_[static_cast<std::size_t>(index)].attributedTitle = std::move(title);
  didChange("items");
}

void PopUpButton::setDetail_forItemAtIndex(std::string detail, std::int64_t index) {
  if (index < 0 || index >= numberOfItems()) return;
  items_[static_cast<std::size_t>(index)].detail = std::move(detail);
  didChange("items");
}

std::int64_t PopUpButton::indexOfItemWithTitle(const std::string& title) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].title == title) return static_cast<std::int64_t>(i);
  }
  return -1;
}

void PopUpButton::selectItemWithTitle(const std::string& title) {
  std::int64_t index = indexOfItemWithTitle(title);
  if (index < 0 || index == selected_) return;
  selected_ = index;
  didChange("selectedItem");
}

void PopUpButton::selectItemAtIndex(std::int64_t index) {
  std::int64_t next = index >= 0 && index < numberOfItems() ? index : -1;
  if (next == selected_) return;
  selected_ = next;
  didChange("selectedItem");
}

std::string PopUpButton::titleOfSelectedItem() const {
  // With no selection the index is -1, which itemAtIndex answers with null, so no separate test is
  // needed.
  const MenuItem* item = itemAtIndex(selected_);
  return item != nullptr ? item->title : std::string();
}

bool PopUpButton::performSelectItemWithTitle(const std::string& title) {
  std::int64_t index = indexOfItemWithTitle(title);
  if (!acceptsGesture(*this) || index < 0) return false;
  selectItemAtIndex(index);
  sendAction();
  return true;
}

// DatePicker ----------------------------------------------------------------

void DatePicker::setDateValue(Date date) {
  // Clamping comes before the comparison, so a second date beyond the same limit equals the stored
  // one and reports no change.
  date = clampedToStorable(date);
  if (date_ == date) return;
  date_ = date;
  didChange("dateValue");
}

void DatePicker::setDatePickerElements(std::uint32_t elements) {
  if (elements_ == elements) return;
  elements_ = elements;
  didChange("datePickerElements");
}

bool DatePicker::performSetDateValue(Date date) {
  if (!acceptsGesture(*this)) return false;
  setDateValue(date);
  sendAction();
  return true;
}

}  // namespace lq
