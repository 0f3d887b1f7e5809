// Push buttons, check boxes, the segmented control, pop-up buttons and the
// date picker. Methods named perform... are a person's gestures: they change
// the value and send the action. Every other setter is code's and sends nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/ui/Control.h"

namespace lq {

class Button : public Control {
 public:
  enum class Type { Push, CheckBox };

  std::string className() const override { return "Button"; }

  Type buttonType() const { return type_; }
  void setButtonType(Type type) { type_ = type; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  // The attributed title, when one was set; setTitle clears it.
  const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
  void setAttributedTitle(AttributedString title);

  // The key that presses this button wherever the focus is: "\r" for the
  // window's default button, "\x1b" for its cancel button, empty for none.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }

  // 0 off, 1 on. Push buttons keep 0.
  int state() const { return state_; }
  void setState(int state);

  // A click: a check box toggles its state first; then the action is sent.
  // A hidden or disabled button ignores it and answers false.
  bool performClick();

 private:
  Type type_ = Type::Push;
  std::string title_;
  std::optional<AttributedString> attributedTitle_;
  std::string keyEquivalent_;
  int state_ = 0;
};

// An image on a segment, described for accessibility and optionally drawn as a template.
struct SegmentImage {
  std::string name;
  std::string accessibilityDescription;
  bool isTemplate = false;
};

class SegmentedControl : public Control {
 public:
  std::string className() const override { return "SegmentedControl"; }

  std::int64_t segmentCount() const { return static_cast<std::int64_t>(segments_.size()); }
  void setSegmentCount(std::int64_t count);

  // -1 when no segment is selected.
  std::int64_t selectedSegment() const { return selected_; }
  void setSelectedSegment(std::int64_t segment);

  double widthForSegment(std::int64_t segment) const;
  void setWidth_forSegment(double width, std::int64_t segment);
  std::string labelForSegment(std::int64_t segment) const;
  void setLabel_forSegment(std::string label, std::int64_t segment);
  // The segment's image, or nothing; the setters below change it in place.
  SegmentImage* imageForSegment(std::int64_t segment);
  const SegmentImage* imageForSegment(std::int64_t segment) const;
  void setImage_forSegment(SegmentImage image, std::int64_t segment);
  void setImageAccessibilityDescription_forSegment(std::string description, std::int64_t segment);
  void setImageTemplate_forSegment(bool isTemplate, std::int64_t segment);

  // A person chooses a segment: it is selected and the action is sent.
  bool performSelectSegment(std::int64_t segment);

 private:
  struct Segment {
    double width = 0;
    std::string label;
    std::optional<SegmentImage> image;
  };
  bool valid(std::int64_t segment) const { return segment >= 0 && segment < segmentCount(); }
  std::vector<Segment> segments_;
  std::int64_t selected_ = -1;
};

struct MenuItem {
  std::string title;
  std::optional<AttributedString> attributedTitle;
  // Secondary text an open menu shows after the title ("EUR · Alice"); never
  // part of the title, the selection or the pop-up's value.
  std::string detail;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

class PopUpButton : public Control {
 public:
  std::string className() const override { return "PopUpButton"; }

  void removeAllItems();
  // Appends an item. A title already present replaces the earlier item, so a
  // title occurs at most once. The first item of an empty list becomes selected.
  void addItemWithTitle(const std::string& title);
  std::int64_t numberOfItems() const { return static_cast<std::int64_t>(items_.size()); }
  const std::vector<MenuItem>& items() const { return items_; }
  std::vector<std::string> itemTitles() const;
  // The item at `index`, or nothing; its attributed title may be set through setAttributedTitle_forItemAtIndex.
  const MenuItem* itemAtIndex(std::int64_t index) const;
  void setAttributedTitle_forItemAtIndex(AttributedString title, std::int64_t index);
  void setDetail_forItemAtIndex(std::string detail, std::int64_t index);
  std::int64_t indexOfItemWithTitle(const std::string& title) const;

  // A title that no item has leaves the selection as it was.
  void selectItemWithTitle(const std::string& title);
  // An index out of range clears the selection.
  void selectItemAtIndex(std::int64_t index);
  std::int64_t indexOfSelectedItem() const { return selected_; }
  std::string titleOfSelectedItem() const;  // "" when nothing is selected

  std::string stringValue() const override { return titleOfSelectedItem(); }

  // A person chooses an item by title: it is selected and the action is sent.
  bool performSelectItemWithTitle(const std::string& title);

 private:
  std::vector<MenuItem> items_;
  std::int64_t selected_ = -1;
};

// Element flags of the date picker: year-month-day 0xE0, plus hour-minute 0xC.
inline constexpr std::uint32_t DatePickerElementHourMinute = 0x000C;
inline constexpr std::uint32_t DatePickerElementYearMonthDay = 0x00E0;

class DatePicker : public Control {
 public:
  std::string className() const override { return "DatePicker"; }

  // The picker offers only dates the store can hold (years 1 to 9999, UTC):
  // a date outside them, set by code or picked, becomes the nearest limit.
  Date dateValue() const { return date_; }
  void setDateValue(Date date);
  std::uint32_t datePickerElements() const { return elements_; }
  void setDatePickerElements(std::uint32_t elements);

  // A person picks a date: it is shown and the action is sent.
  bool performSetDateValue(Date date);

 private:
  Date date_{};
  std::uint32_t elements_ = DatePickerElementYearMonthDay | DatePickerElementHourMinute;
};

}  // namespace lq
