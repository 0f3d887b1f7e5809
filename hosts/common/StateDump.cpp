// The host's JSON picture of the widget: controller state, focus, field
// editor, every named control, every constraint and the candidate row.
#include "hosts/common/StateDump.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "hosts/common/ExtensionHost.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"

namespace lq {

using Json = nlohmann::ordered_json;

std::string isoDate(Date date) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps moments before 1970 right: one millisecond before the
  // epoch falls on 1969-12-31 at 23:59:59.999, where truncation would give 1970-01-01 and a
  // negative time.
  auto millis = floor<milliseconds>(date);
  auto day = floor<days>(millis);
  year_month_day ymd{day};
  hh_mm_ss time{millis - day};
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

namespace {

// Reads one to `most` decimal digits at the front of `text`, at least `least`; advances `text`.
std::optional<int> readDigits(std::string_view& text, std::size_t least, std::size_t most,
                              std::size_t* count = nullptr) {
  // The text moves on only when enough digits were found. Digits past the limit stay in it for the
  // caller's next check to refuse: "20245-01-01" yields 2024, then fails because "5" stands where
  // the hyphen must be. With at most four digits asked for, the value cannot overflow.
  std::size_t n = 0;
  int value = 0;
  while (n < most && n < text.size() && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
  if (n < least) return std::nullopt;
  text.remove_prefix(n);
  if (count != nullptr) *count = n;
  return value;
}

// Takes the character only when it matches, so a false result leaves the text as it was and the
// call can also test for an optional part, as for seconds and their fraction.
bool readChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

IsoDateReading parseIsoDate(std::string_view text) {
  using namespace std::chrono;
  // Copied before parsing, because the view shrinks as its parts are read and the messages quote
  // the whole input.
  const std::string shown(text);
  auto malformed = [&] {
    return IsoDateReading{std::nullopt, "expected a date such as 2024-05-31T17:45, not '" + shown + "'"};
  };
  // Removed first, so the suffix is accepted after every form, the bare date included. Only one is
  // taken off; a second one is left over and makes the text malformed.
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  std::optional<int> y = readDigits(text, 4, 4);
  if (!y || !readChar(text, '-')) return malformed();
  std::optional<int> mo = readDigits(text, 2, 2);
  if (!mo || !readChar(text, '-')) return malformed();
  std::optional<int> d = readDigits(text, 2, 2);
  if (!d) return malformed();
  int hour = 0, minute = 0, second = 0, millis = 0;
  // A date with nothing after it keeps the zeros above and means midnight UTC.
  if (!text.empty()) {
    std::optional<int> h, mi;
    // The order of the tests is the order of the text: each call eats its part before the next one
    // looks, and the first failure stops the rest.
    if (!readChar(text, 'T') || !(h = readDigits(text, 2, 2)) || !readChar(text, ':') || !(mi = readDigits(text, 2, 2)))
      return malformed();
    hour = *h;
    minute = *mi;
    if (readChar(text, ':')) {
      std::optional<int> s = readDigits(text, 2, 2);
      if (!s) return malformed();
      second = *s;
      if (readChar(text, '.')) {
        std::size_t count = 0;
        std::optional<int> fraction = readDigits(text, 1, 3, &count);
        if (!fraction) return malformed();
        // The digits are scaled by how many there were: ".5" gives 5 * 100 = 500 ms, ".05" gives 5
        // * 10 = 50 and ".005" gives 5.
        millis = *fraction * (count == 1 ? 100 : count == 2 ? 10 : 1);
      }
    }
    // Whatever is left over is refused, such as a fourth fraction digit or an offset like
    // "+02:00", so that no zone is silently read as UTC.
    if (!text.empty()) return malformed();
  }
  // A day or time that does not exist is an error, not the next valid one (2024-02-30 is not 1 March).
  year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // The form is already checked here, so the first ten characters are exactly the date and the
  // first four the year.
  if (!ymd.ok()) return {std::nullopt, "there is no day " + shown.substr(0, 10) + " in the calendar"};
  // Four digits without a sign cannot go above 9999 or below 0, so the year 0000 is the only one
  // this turns away.
  if (*y < 1) return {std::nullopt, "the date picker offers the years 0001 to 9999, not " + shown.substr(0, 4)};
  if (hour > 23 || minute > 59 || second > 59) return {std::nullopt, "there is no such time of day in '" + shown + "'"};
  return IsoDateReading{sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + milliseconds{millis}, {}};
}

namespace {

// A value that holds nothing becomes null; the others take the JSON type of what they hold.
Json stateValue(const StateValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
          return nullptr;
        else
          return v;
      },
      value);
}

// The second number is a length, not an end position.
Json rangeJson(TextRange range) { return Json::array({range.location, range.length}); }

// No text at all gives null, which a reader can tell from an empty string. The font's size loses
// its fraction: 13.5 is written as 13.
Json attributed(const std::optional<AttributedString>& text) {
  if (!text) return nullptr;
  Json out = Json::object();
  out["string"] = text->string;
  if (text->font)
    out["font"] = text->font->requestedName + " " + std::to_string(static_cast<int>(text->font->pointSize));
  return out;
}

// A plain view stops after the keys common to all views. A control then adds those of the first
// class that matches below, so which keys are present depends on the control's class.
Json describe(const View& view) {
  Json out = Json::object();
  out["class"] = view.className();
  out["hidden"] = view.isHidden();
  const Rect& f = view.frame();
  out["frame"] = Json::array({f.origin.x, f.origin.y, f.size.width, f.size.height});
  if (!view.appearance().empty()) out["appearance"] = view.appearance();
  auto* control = dynamic_cast<const Control*>(&view);
  if (control == nullptr) return out;
  out["enabled"] = control->isEnabled();
  out["tag"] = control->tag();
  if (auto* button = dynamic_cast<const Button*>(control)) {
    out["title"] = button->title();
    // Written for check boxes only; other buttons have no such key.
    if (button->buttonType() == Button::Type::CheckBox) out["state"] = button->state();
  } else if (auto* segmented = dynamic_cast<const SegmentedControl*>(control)) {
    out["selectedSegment"] = segmented->selectedSegment();
    Json segments = Json::array();
    for (std::int64_t i = 0; i < segmented->segmentCount(); ++i) {
      Json segment = Json::object();
      segment["width"] = segmented->widthForSegment(i);
      // A segment without an image has only its width, with no image keys at all.
      if (const SegmentImage* image = segmented->imageForSegment(i)) {
        segment["image"] = image->name;
        segment["accessibilityDescription"] = image->accessibilityDescription;
        segment["template"] = image->isTemplate;
      }
      segments.push_back(segment);
    }
    out["segments"] = segments;
  } else if (auto* popUp = dynamic_cast<const PopUpButton*>(control)) {
    out["items"] = popUp->itemTitles();
    Json details = Json::array();
    for (const MenuItem& item : popUp->items()) details.push_back(item.detail);
    out["itemDetails"] = details;
    out["selectedIndex"] = popUp->indexOfSelectedItem();
    out["selectedTitle"] = popUp->titleOfSelectedItem();
  } else if (auto* picker = dynamic_cast<const DatePicker*>(control)) {
    out["date"] = isoDate(picker->dateValue());
    out["datePickerElements"] = picker->datePickerElements();
  } else if (auto* field = dynamic_cast<const TextField*>(control)) {
    out["text"] = field->stringValue();
    out["editable"] = field->isEditable();
    out["placeholder"] = attributed(field->cell()->placeholderAttributedString());
    // Tested inside the text field's branch because a combo box is also a text field: it gets the
    // field's keys and its list's as well.
    if (auto* combo = dynamic_cast<const ComboBox*>(field)) {
      out["items"] = combo->objectValues();
      out["selectedIndex"] = combo->indexOfSelectedItem();
      out["listOpen"] = combo->isListOpen();
    }
  }
  return out;
}

}  // namespace

// Builds the whole picture afresh at each call. The ordered JSON type keeps the keys in the order
// they are added here, so moving a block changes the output. Parts that do not apply are written
// as null or left empty, so the top-level keys are the same in every dump.
std::string ExtensionHost::stateJSON(bool pretty) const {
  Json root = Json::object();
  StateMap state;
  controller_->describeState(state);
  Json controller = Json::object();
  for (const auto& [key, value] : state) controller[key] = stateValue(value);
  root["controller"] = controller;

  const Window& win = layout_->window();
  View* focused = win.focusedView();
  root["focus"] = focused != nullptr ? Json(focused->identifier()) : Json(nullptr);
  if (TextField* edited = win.editedControl()) {
    FieldEditor* editor = const_cast<Window&>(win).fieldEditor_forObject(false, edited);
    root["fieldEditor"] = Json{{"control", edited->identifier()},
                               {"string", editor->string()},
                               {"selectedRange", rangeJson(editor->selectedRange())}};
  } else {
    root["fieldEditor"] = nullptr;
  }
  root["size"] = Json::array({layout_->contentSize().width, layout_->contentSize().height});
  root["margins"] = Json::array({margins_.top, margins_.left, margins_.bottom, margins_.right});

  Json controls = Json::object();
  // Keyed by identifier, so if two views shared one, the later would replace the earlier. The same
  // holds for the constraints below.
  for (View* view : layout_->namedViews()) controls[view->identifier()] = describe(*view);
  root["controls"] = controls;

  Json constraints = Json::object();
  for (const auto& constraint : layout_->constraints()) constraints[constraint->identifier()] = constraint->constant();
  root["constraints"] = constraints;

  // Stays null unless the current bar holds a candidate list; with several, the last one is kept.
  Json candidates = nullptr;
  if (TouchBar* bar = win.currentTouchBar()) {
    for (TouchBarItem* item : bar->items()) {
      if (auto* list = dynamic_cast<CandidateListTouchBarItem*>(item)) {
        candidates = Json{{"identifier", list->identifier()},
                          {"candidates", list->candidates().toVector()},
                          {"selectedRange", rangeJson(list->selectedRange())}};
      }
    }
  }
  root["candidates"] = candidates;

  // Read once, so that the text, the offer and its label all come from the same reading.
  StatusModel::Line line = status_->line();
  Json status = Json::object();
  status["text"] = line.text;
  status["kind"] = line.kind ? Json(StatusModel::kindName(*line.kind)) : Json(nullptr);
  // The case without an offer is sorted out first, because its name is a null pointer, from which
  // no JSON string can be made.
  status["offer"] = line.offer == StatusModel::Offer::None ? Json(nullptr) : Json(StatusModel::offerName(line.offer));
  status["offerLabel"] = line.offerLabel;
  // Milliseconds are written as seconds, 9500 as 9.5. Only Undo has a time limit, so this is null
  // for Restore and when there is no offer.
  status["offerSecondsLeft"] =
      line.offerLeft ? Json(static_cast<double>(line.offerLeft->count()) / 1000.0) : Json(nullptr);
  status["lastTime"] = line.lastTime;
  status["lastTimeLabel"] = line.lastTimeLabel;
  // Set before the loop so that a form without annotations still shows an empty object.
  status["annotations"] = Json::object();
  for (const ControlAnnotation& annotation : controller_->controlAnnotations())
    status["annotations"][annotation.controlName] = annotation.text;
  root["status"] = status;

  // The content view is drawn into a context made for this call, which records the filled
  // rectangles; the dump lists them in the order the context holds them. Without a content view
  // the list is empty.
  GraphicsContext context;
  if (View* content = win.contentView()) content->display(content->frameInWindow(), context);
  Json painted = Json::array();
  for (const auto& fill : context.paintedRects()) {
    painted.push_back(Json{
        {"view", fill.view},
        {"rect", Json::array({fill.rect.origin.x, fill.rect.origin.y, fill.rect.size.width, fill.rect.size.height})},
        {"color", Json::array({fill.color.red, fill.color.green, fill.color.blue, fill.color.alpha})}});
  }
  root["painted"] = painted;
  // The library throws when a string is not valid UTF-8, so every text gathered above must be
  // UTF-8 for the dump to succeed.
  return pretty ? root.dump(2) : root.dump();
}

}  // namespace lq
