// Implements the terminal session's focus and its handling of keys and clicks.
//
// [SECTION] Helpers
// [SECTION] The session
// [SECTION] Focus and navigation
// [SECTION] Keys
// [SECTION] Clicks
// [SECTION] Cancel, candidates and dates
#include "hosts/tui/TerminalSession.h"

#include <algorithm>
#include <ctime>

#include "hosts/common/KeyViewOrder.h"
#include "hosts/common/TypedCandidates.h"
#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"

namespace lq::tui {

namespace {

// [SECTION] Helpers

// The entry a newly opened list points at: the selected one, else the one the field shows.
std::int64_t initialListHighlight(const ComboBox* combo) {
  std::int64_t selected = combo->indexOfSelectedItem();
  if (selected >= 0) return selected;
  const auto& entries = combo->objectValues();
  auto found = std::find(entries.begin(), entries.end(), combo->stringValue());
  return found == entries.end() ? -1 : static_cast<std::int64_t>(found - entries.begin());
}

std::optional<Key> keyFor(InputEvent::Kind kind) {
  switch (kind) {
    case InputEvent::Kind::Tab:
      return Key::Tab;
    case InputEvent::Kind::BackTab:
      return Key::ShiftTab;
    case InputEvent::Kind::Return:
      return Key::Return;
    case InputEvent::Kind::Escape:
      return Key::Escape;
    case InputEvent::Kind::Backspace:
      return Key::Backspace;
    case InputEvent::Kind::Delete:
      return Key::Delete;
    case InputEvent::Kind::Left:
      return Key::Left;
    case InputEvent::Kind::Right:
      return Key::Right;
    case InputEvent::Kind::Up:
      return Key::Up;
    case InputEvent::Kind::Down:
      return Key::Down;
    case InputEvent::Kind::Home:
      return Key::Home;
    case InputEvent::Kind::End:
      return Key::End;
    default:
      return std::nullopt;
  }
}

bool isPressKey(const InputEvent& event, char32_t character) {
  return event.kind == InputEvent::Kind::Character && event.character == character;
}

int dateElementCount(const DatePicker* picker) {
  return (picker->datePickerElements() & DatePickerElementHourMinute) != 0 ? 5 : 3;
}

// Enough for every shortcut ("+99999") with room to see a mistake.
constexpr std::size_t MaxDateTyping = 12;

}  // namespace

// [SECTION] The session

TerminalSession::TerminalSession(ExtensionHost& host) : host_(host) {}

TerminalSession::~TerminalSession() = default;

// [SECTION] Focus and navigation

Placement TerminalSession::placement(int columns) const {
  return placeControls(host_.window(), host_.layout().contentSize().width, std::min(columns, MaxWidgetColumns));
}

bool TerminalSession::isShown(const View* view) const {
  return view != nullptr && placement(columns_).find(view) != nullptr;
}

TextField* TerminalSession::editedShownField() const {
  TextField* edited = host_.window().editedControl();
  // Hiding a field ends its editing; a field that is shown but clipped away
  // (a row squeezed to nothing) takes no keys either.
  return isShown(edited) ? edited : nullptr;
}

CandidateListTouchBarItem* TerminalSession::candidateItem() const {
  TouchBar* bar = host_.window().currentTouchBar();
  if (bar == nullptr) return nullptr;
  for (TouchBarItem* item : bar->items()) {
    if (auto* candidates = dynamic_cast<CandidateListTouchBarItem*>(item)) return candidates;
  }
  return nullptr;
}

std::vector<Control*> TerminalSession::fullKeyViewOrder() const {
  // The order every screen host shares: hierarchy order, as the controls are placed.
  return lq::fullKeyViewOrder(host_.window());
}

View* TerminalSession::focusedView() {
  if (TextField* field = editedShownField()) {
    hostFocus_ = nullptr;
    return field;
  }
  std::vector<Control*> order = fullKeyViewOrder();
  if (hostFocus_ != nullptr && std::find(order.begin(), order.end(), hostFocus_) != order.end()) return hostFocus_;
  // With nothing focused, the first control takes the keys, so that Return
  // opens the collapsed widget; a field is never entered on its own.
  hostFocus_ = !order.empty() && dynamic_cast<TextField*>(order.front()) == nullptr ? order.front() : nullptr;
  return hostFocus_;
}

void TerminalSession::moveFocus(int direction, View* from) {
  Control* next = nextInKeyViewOrder(fullKeyViewOrder(), from, direction);
  if (next == nullptr) return;
  if (dynamic_cast<TextField*>(next) != nullptr) {
    host_.focus(next->identifier());
    return;
  }
  // Leaving a field ends its editing; the field may refuse and keep the focus.
  if (editedShownField() != nullptr && !host_.window().makeFirstResponder(nullptr)) {
    settle();
    return;
  }
  hostFocus_ = next;
  dateElement_ = 0;
  dropDateTyping();
  settle();
}

ComboBox* TerminalSession::openComboList() const {
  for (const PlacedControl& placed : placement(columns_).controls) {
    if (auto* combo = dynamic_cast<ComboBox*>(placed.control); combo != nullptr && combo->isListOpen()) return combo;
  }
  return nullptr;
}

bool TerminalSession::isCollapsed() const { return !isShown(host_.window().buttonWithKeyEquivalent("\x1b")); }

void TerminalSession::settle() {
  host_.runPending();
  host_.layout().layoutSubtree();
}

// [SECTION] Keys

void TerminalSession::handle(const InputEvent& event) {
  refusal_.clear();
  dispatch(event);
  refreshCandidates();
}

void TerminalSession::dispatch(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::Interrupt) {
    quit_ = true;
    return;
  }
  if (event.kind == InputEvent::Kind::Undo || event.kind == InputEvent::Kind::Redo) {
    // The host library's one meaning: the typing in the field being edited,
    // else the status line's offer (Undo has none for Redo).
    if (editedShownField() != nullptr || host_.window().editedControl() == nullptr)
      host_.press(event.kind == InputEvent::Kind::Undo ? Key::Undo : Key::Redo);
    return;
  }
  if (event.kind == InputEvent::Kind::AsLastTime) {
    host_.press(Key::AsLastTime);
    return;
  }
  if (event.kind == InputEvent::Kind::Click) {
    handleClick(event.row, event.column);
    return;
  }
  if (openMenu_ != nullptr) {
    if (isShown(openMenu_)) {
      handleMenuKey(event);
      return;
    }
    openMenu_ = nullptr;
  }
  View* focus = focusedView();
  if (event.kind == InputEvent::Kind::AltDigit) {
    chooseCandidate(event.digit - 1);
    return;
  }
  if (TextField* field = editedShownField()) {
    handleFieldKey(field, event);
    return;
  }
  if (auto* control = dynamic_cast<Control*>(focus)) {
    handleControlKey(control, event);
    return;
  }
  switch (event.kind) {
    case InputEvent::Kind::Tab:
      moveFocus(1, nullptr);
      break;
    case InputEvent::Kind::BackTab:
      moveFocus(-1, nullptr);
      break;
    case InputEvent::Kind::Escape:
      pressCancel();
      break;
    default:
      if (isPressKey(event, U'q') && isCollapsed()) quit_ = true;
      break;
  }
}

void TerminalSession::handleFieldKey(TextField* field, const InputEvent& event) {
  auto* combo = dynamic_cast<ComboBox*>(field);
  if (combo != nullptr && combo->isListOpen() && handleOpenList(combo, event)) return;
  switch (event.kind) {
    case InputEvent::Kind::Character:
      if (event.character >= 0x20 && event.character != 0x7F) host_.type(encodeUtf8(event.character));
      return;
    case InputEvent::Kind::BackTab: {
      // Offered to the delegate like every command; declined, the focus moves
      // back along the full order, which reaches buttons and pop-ups too.
      TextFieldDelegate* delegate = field->delegate();
      bool handled = delegate != nullptr && delegate->control_textView_doCommandBySelector(
                                                field, &host_.window().fieldEditor(), Command::insertBacktab);
      settle();
      if (!handled) moveFocus(-1, field);
      return;
    }
    case InputEvent::Kind::Escape:
      if (!isCollapsed()) {
        pressCancel();
      } else {
        host_.press(Key::Escape);
      }
      return;
    case InputEvent::Kind::ListKey:
      if (combo != nullptr) {
        listCombo_ = combo;
        listHighlight_ = initialListHighlight(combo);
        host_.openList(combo->identifier());
      }
      return;
    default:
      if (std::optional<Key> key = keyFor(event.kind)) host_.press(*key);
      return;
  }
}

bool TerminalSession::handleOpenList(ComboBox* combo, const InputEvent& event) {
  if (listCombo_ != combo) {
    listCombo_ = combo;
    listHighlight_ = initialListHighlight(combo);
  }
  std::int64_t count = combo->numberOfItems();
  switch (event.kind) {
    case InputEvent::Kind::Up:
      if (count > 0) listHighlight_ = listHighlight_ <= 0 ? 0 : listHighlight_ - 1;
      return true;
    case InputEvent::Kind::Down:
      if (count > 0) listHighlight_ = std::min(count - 1, listHighlight_ + 1);
      return true;
    case InputEvent::Kind::Return:
      if (listHighlight_ < 0 || listHighlight_ >= count) return false;
      host_.chooseListEntry(combo->identifier(), combo->objectValues()[static_cast<std::size_t>(listHighlight_)]);
      return true;
    case InputEvent::Kind::ListKey:
      host_.closeList(combo->identifier());
      return true;
    case InputEvent::Kind::Escape:
      // The field editor's standard answer to Escape closes the list.
      host_.press(Key::Escape);
      return true;
    default:
      return false;
  }
}

void TerminalSession::handleControlKey(Control* control, const InputEvent& event) {
  if (isPressKey(event, U'q') && isCollapsed()) {
    quit_ = true;
    return;
  }
  if (auto* picker = dynamic_cast<DatePicker*>(control); picker != nullptr && handleDateTyping(picker, event)) return;
  switch (event.kind) {
    case InputEvent::Kind::Tab:
      moveFocus(1, control);
      return;
    case InputEvent::Kind::BackTab:
      moveFocus(-1, control);
      return;
    case InputEvent::Kind::Escape:
      pressCancel();
      return;
    default:
      break;
  }
  bool activate = event.kind == InputEvent::Kind::Return || isPressKey(event, U' ');
  if (dynamic_cast<Button*>(control) != nullptr) {
    if (activate) pressButton(control);
  } else if (auto* segments = dynamic_cast<SegmentedControl*>(control)) {
    std::int64_t selected = segments->selectedSegment();
    if (event.kind == InputEvent::Kind::Left && selected > 0) host_.chooseSegment(control->identifier(), selected - 1);
    if (event.kind == InputEvent::Kind::Right && selected + 1 < segments->segmentCount()) {
      host_.chooseSegment(control->identifier(), selected + 1);
    }
  } else if (auto* popUp = dynamic_cast<PopUpButton*>(control)) {
    if (activate || event.kind == InputEvent::Kind::ListKey || event.kind == InputEvent::Kind::Up ||
        event.kind == InputEvent::Kind::Down) {
      openPopUpMenu(popUp);
    }
  } else if (auto* picker = dynamic_cast<DatePicker*>(control)) {
    int last = dateElementCount(picker) - 1;
    if (event.kind == InputEvent::Kind::Left) dateElement_ = std::max(0, dateElement_ - 1);
    if (event.kind == InputEvent::Kind::Right) dateElement_ = std::min(last, dateElement_ + 1);
    if (event.kind == InputEvent::Kind::Up) stepDate(picker, 1);
    if (event.kind == InputEvent::Kind::Down) stepDate(picker, -1);
  }
}

void TerminalSession::handleMenuKey(const InputEvent& event) {
  std::int64_t count = openMenu_->numberOfItems();
  switch (event.kind) {
    case InputEvent::Kind::Up:
      menuHighlight_ = std::max<std::int64_t>(0, menuHighlight_ - 1);
      return;
    case InputEvent::Kind::Down:
      menuHighlight_ = std::min<std::int64_t>(std::max<std::int64_t>(0, count - 1), menuHighlight_ + 1);
      return;
    case InputEvent::Kind::Escape:
    case InputEvent::Kind::ListKey:
      openMenu_ = nullptr;
      return;
    case InputEvent::Kind::Return:
      break;
    default:
      if (!isPressKey(event, U' ')) return;
      break;
  }
  PopUpButton* popUp = openMenu_;
  openMenu_ = nullptr;
  if (const MenuItem* item = popUp->itemAtIndex(menuHighlight_))
    host_.choosePopUpItem(popUp->identifier(), item->title);
}

// [SECTION] Clicks

void TerminalSession::handleClick(int row, int column) {
  const HitRegion* hit = nullptr;
  // Overlays were painted last and lie on top.
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) {
    if (it->row == row && column >= it->column && column < it->column + it->width) {
      hit = &*it;
      break;
    }
  }
  if (openMenu_ != nullptr) {
    PopUpButton* popUp = openMenu_;
    openMenu_ = nullptr;
    if (hit != nullptr && hit->part == HitRegion::Part::MenuItem && hit->view == popUp) {
      if (const MenuItem* item = popUp->itemAtIndex(hit->index))
        host_.choosePopUpItem(popUp->identifier(), item->title);
    }
    return;
  }
  // A click anywhere but on the open list or the candidate row closes the list
  // first, as a click elsewhere does on the desktop; the click then goes on.
  if (ComboBox* open = openComboList()) {
    bool onList = hit != nullptr && hit->view == open &&
                  (hit->part == HitRegion::Part::ListEntry || hit->part == HitRegion::Part::ComboArrow);
    bool onCandidates = hit != nullptr && hit->part == HitRegion::Part::Candidate;
    if (!onList && !onCandidates) host_.closeList(open->identifier());
  }
  if (hit == nullptr) return;
  HitRegion region = *hit;  // the gestures below repaint nothing, but keep a copy all the same
  auto* combo = dynamic_cast<ComboBox*>(region.view);
  switch (region.part) {
    case HitRegion::Part::ListEntry:
      if (combo != nullptr && region.index < combo->numberOfItems()) {
        host_.chooseListEntry(combo->identifier(), combo->objectValues()[static_cast<std::size_t>(region.index)]);
      }
      return;
    case HitRegion::Part::MenuItem:
      return;
    case HitRegion::Part::Candidate:
      chooseCandidate(region.index);
      return;
    case HitRegion::Part::Segment:
      host_.chooseSegment(region.view->identifier(), region.index);
      return;
    case HitRegion::Part::ComboArrow:
      if (combo == nullptr) return;
      if (host_.window().editedControl() != combo) host_.focus(combo->identifier());
      if (host_.window().editedControl() != combo) return;
      if (combo->isListOpen()) {
        host_.closeList(combo->identifier());
      } else {
        listCombo_ = combo;
        listHighlight_ = initialListHighlight(combo);
        host_.openList(combo->identifier());
      }
      return;
    case HitRegion::Part::Control:
      break;
  }
  View* view = region.view;
  if (auto* button = dynamic_cast<Button*>(view)) {
    pressButton(button);
  } else if (auto* popUp = dynamic_cast<PopUpButton*>(view)) {
    if (popUp->isEnabled()) openPopUpMenu(popUp);
  } else if (auto* field = dynamic_cast<TextField*>(view)) {
    if (field->acceptsFirstResponder() && host_.window().editedControl() != field) host_.focus(field->identifier());
  } else if (auto* picker = dynamic_cast<DatePicker*>(view)) {
    if (!picker->isEnabled()) return;
    if (editedShownField() != nullptr && !host_.window().makeFirstResponder(nullptr)) {
      settle();
      return;
    }
    if (hostFocus_ != picker) dropDateTyping();
    hostFocus_ = picker;
    dateElement_ = 0;
    settle();
  }
}

// [SECTION] Buttons and menus

void TerminalSession::pressButton(Control* button) {
  std::vector<Control*> before = fullKeyViewOrder();
  host_.click(button->identifier());
  // A button that reveals fields and hides itself (Extra options) would leave
  // nothing focused: the first field it revealed takes the keys instead.
  if (editedShownField() != nullptr) return;
  for (Control* control : fullKeyViewOrder()) {
    if (dynamic_cast<TextField*>(control) != nullptr &&
        std::find(before.begin(), before.end(), control) == before.end()) {
      host_.focus(control->identifier());
      return;
    }
  }
}

void TerminalSession::openPopUpMenu(PopUpButton* popUp) {
  openMenu_ = popUp;
  menuHighlight_ = std::max<std::int64_t>(0, popUp->indexOfSelectedItem());
  // Each item's detail (currency and owner) tells two similar accounts apart.
  menuDetails_.clear();
  for (const MenuItem& item : popUp->items()) menuDetails_.push_back(item.detail);
}

// [SECTION] Cancel, candidates and dates

void TerminalSession::pressCancel() {
  Button* cancel = host_.window().buttonWithKeyEquivalent("\x1b");
  if (isShown(cancel)) host_.click(cancel->identifier());
}

void TerminalSession::chooseCandidate(int index) {
  TouchBar* bar = host_.window().currentTouchBar();
  if (bar == nullptr || index < 0) return;
  for (TouchBarItem* item : bar->items()) {
    auto* candidates = dynamic_cast<CandidateListTouchBarItem*>(item);
    if (candidates != nullptr && static_cast<std::size_t>(index) < candidates->candidates().size()) {
      host_.tapCandidate(index);
      return;
    }
  }
}

void TerminalSession::refreshCandidates() {
  if (editedShownField() != nullptr) refreshTypedCandidates(host_.window());
}

bool TerminalSession::handleDateTyping(DatePicker* picker, const InputEvent& event) {
  bool typing = !dateTyping_.empty();
  switch (event.kind) {
    case InputEvent::Kind::Character:
      if (event.character == U' ' || event.character < 0x20 || event.character == 0x7F) return typing;
      if (decodeUtf8(dateTyping_).size() < MaxDateTyping) dateTyping_ += encodeUtf8(event.character);
      return true;
    case InputEvent::Kind::Backspace:
      if (typing) {
        std::u32string glyphs = decodeUtf8(dateTyping_);
        glyphs.pop_back();
        dateTyping_.clear();
        for (char32_t glyph : glyphs) dateTyping_ += encodeUtf8(glyph);
        if (dateTyping_.empty()) dropDateTyping();
      }
      return typing;
    case InputEvent::Kind::Escape:
      dropDateTyping();
      return typing;
    case InputEvent::Kind::Return:
      if (typing) applyDateTyping(picker);
      return typing;
    case InputEvent::Kind::Tab:
    case InputEvent::Kind::BackTab:
      // A typed date that names no day keeps the focus, so it can be mended.
      return typing && !applyDateTyping(picker);
    default:
      // Arrows and the rest drop what was typed and act on the date as shown.
      dropDateTyping();
      return false;
  }
}

bool TerminalSession::applyDateTyping(DatePicker* picker) {
  // The host library's rule: a text that names no day stands refused, and Done with it.
  Outcome outcome = host_.pickTypedDate(picker->identifier(), dateTyping_);
  if (!outcome.ok()) {
    refusal_ = outcome.error;
    return false;
  }
  dateTyping_.clear();
  return true;
}

void TerminalSession::dropDateTyping() {
  dateTyping_.clear();
  host_.dropTypedDate();
}

void TerminalSession::stepDate(DatePicker* picker, int delta) {
  // Whole seconds straight from the microseconds: the clock's own nanoseconds would wrap past 2262.
  Date date = picker->dateValue();
  auto whole = std::chrono::floor<std::chrono::seconds>(date);
  auto remainder = date - whole;
  auto seconds = static_cast<std::time_t>(whole.time_since_epoch().count());
  std::tm local{};
  localtime_r(&seconds, &local);
  switch (dateElement_) {
    case 0:
      local.tm_year += delta;
      break;
    case 1:
      local.tm_mon += delta;
      break;
    case 2:
      local.tm_mday += delta;
      break;
    case 3:
      local.tm_hour += delta;
      break;
    default:
      local.tm_min += delta;
      break;
  }
  if (dateElement_ <= 1) {
    // A month or year step keeps the day inside the new month (31 January goes to 28 or 29 February).
    std::tm first = local;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    std::mktime(&first);
    std::tm last = first;
    last.tm_mon += 1;
    last.tm_mday = 0;
    last.tm_isdst = -1;
    std::mktime(&last);
    local.tm_year = first.tm_year;
    local.tm_mon = first.tm_mon;
    local.tm_mday = std::min(local.tm_mday, last.tm_mday);
  }
  local.tm_isdst = -1;
  std::time_t changed = std::mktime(&local);
  if (changed == static_cast<std::time_t>(-1)) return;
  // A step past the years 1 to 9999 stops at the last (or first) minute of them as shown here, so the
  // local year keeps four digits; the picker then keeps the date within what the store holds in UTC.
  const int year = local.tm_year + 1900;
  if (year < 1 || year > 9999) {
    std::tm limit{};
    limit.tm_year = (year < 1 ? 1 : 9999) - 1900;
    limit.tm_mon = year < 1 ? 0 : 11;
    limit.tm_mday = year < 1 ? 1 : 31;
    limit.tm_hour = year < 1 ? 0 : 23;
    limit.tm_min = year < 1 ? 0 : 59;
    limit.tm_isdst = -1;
    changed = std::mktime(&limit);
    remainder = {};
  }
  host_.pickDate(picker->identifier(), Date{std::chrono::seconds{changed}} + remainder);
}

}  // namespace lq::tui
