// The host's JSON picture of the widget: controller state, focus, field
// editor, every named control, every constraint and the candidate row.
#include "hosts/headless/StateDump.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

#include "hosts/headless/ExtensionHost.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"

namespace lq {

using Json = nlohmann::ordered_json;

// Writes the date in UTC with milliseconds, in a form that parseIsoDate reads back.
std::string isoDate(Date date) {
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  // Division truncates towards zero, so negative times are shifted to round down and keep the
  // fraction between 0 and 999. For -1 ms, (-1 - 999) / 1000 is -1 and the fraction is 999, which
  // prints as 1969-12-31T23:59:59.999Z.
  std::time_t seconds = static_cast<std::time_t>(millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
  int fraction = static_cast<int>(millis - static_cast<long long>(seconds) * 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
  return text;
}

// Reads a date alone or followed by hours and minutes, then optionally seconds, then optionally a
// fraction. The time is taken as UTC with or without the final Z, and parts left out count as
// zero. Each stage parses what the one before left over.
std::optional<Date> parseIsoDate(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  // sscanf needs a terminating zero, which a string_view does not promise.
  std::string copy(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
  int used = 0;
  // %n stores how many characters were read but is not counted in the result, so success is 3. For
  // "2024-05-06T10:30" it stores 10, and the rest starts at the T.
  int fields = std::sscanf(copy.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used);
  if (fields != 3) return std::nullopt;
  std::string_view rest = std::string_view(copy).substr(static_cast<std::size_t>(used));
  if (!rest.empty()) {
    int more = 0;
    std::string tail(rest);
    if (std::sscanf(tail.c_str(), "T%2d:%2d%n", &hour, &minute, &more) != 2) return std::nullopt;
    rest = rest.substr(static_cast<std::size_t>(more));
    if (!rest.empty()) {
      tail = std::string(rest);
      if (std::sscanf(tail.c_str(), ":%2d%n", &second, &more) != 1) return std::nullopt;
      rest = rest.substr(static_cast<std::size_t>(more));
      if (!rest.empty()) {
        tail = std::string(rest);
        // This is the last stage, so it must use up the whole rest; anything after the fraction
        // refuses the text.
        if (std::sscanf(tail.c_str(), ".%3d%n", &millis, &more) != 1 || static_cast<std::size_t>(more) != rest.size())
          return std::nullopt;
      }
    }
  }
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm reads the parts as UTC, where mktime would apply the machine's time zone and break the
  // round trip with isoDate.
  std::time_t seconds = timegm(&parts);
  return Date{} + std::chrono::seconds(seconds) + std::chrono::milliseconds(millis);
}

namespace {

Json stateValue(const StateValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        // The choice has to be made at compile time, since monostate has no conversion to JSON and
        // the other branch would not compile for it. An empty value becomes null.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
          return nullptr;
        else
          return v;
      },
      value);
}

// The second number is a length, not an end: [3, 2] covers positions 3 and 4.
Json rangeJson(TextRange range) { return Json::array({range.location, range.length}); }

// Missing text gives null, which keeps it apart from text that is present but empty. The font key
// is left out when no font is set.
Json attributed(const std::optional<AttributedString>& text) {
  if (!text) return nullptr;
  Json out = Json::object();
  out["string"] = text->string;
  // The size is cut to a whole number, so 12.5 is written as 12.
  if (text->font)
    out["font"] = text->font->requestedName + " " + std::to_string(static_cast<int>(text->font->pointSize));
  return out;
}

// Writes the keys shared by all views, then those of controls, then those of the first matching
// control type. A type without a branch here still gets the shared keys.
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
    if (button->buttonType() == Button::Type::CheckBox) out["state"] = button->state();
  } else if (auto* segmented = dynamic_cast<const SegmentedControl*>(control)) {
    out["selectedSegment"] = segmented->selectedSegment();
    Json segments = Json::array();
    for (std::int64_t i = 0; i < segmented->segmentCount(); ++i) {
      Json segment = Json::object();
      segment["width"] = segmented->widthForSegment(i);
      // A segment without an image has only its width; the three image keys are absent, not null.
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
    out["selectedIndex"] = popUp->indexOfSelectedItem();
    out["selectedTitle"] = popUp->titleOfSelectedItem();
  } else if (auto* picker = dynamic_cast<const DatePicker*>(control)) {
    out["date"] = isoDate(picker->dateValue());
    out["datePickerElements"] = picker->datePickerElements();
  } else if (auto* field = dynamic_cast<const TextField*>(control)) {
    out["text"] = field->stringValue();
    out["editable"] = field->isEditable();
    out["placeholder"] = attributed(field->cell()->placeholderAttributedString());
    // A combo box is also a text field, so it is tested inside that branch and gets the keys of
    // both.
    if (auto* combo = dynamic_cast<const ComboBox*>(field)) {
      out["items"] = combo->objectValues();
      out["selectedIndex"] = combo->indexOfSelectedItem();
      out["listOpen"] = combo->isListOpen();
    }
  }
  return out;
}

}  // namespace

// Builds the picture afresh from the live model at each call. The JSON type keeps keys in the
// order they are added, so the order of the steps below is the order of the output.
std::string ExtensionHost::stateJSON(bool pretty) const {
  Json root = Json::object();
  StateMap state;
  controller_->describeState(state);
  Json controller = Json::object();
  for (const auto& [key, value] : state) controller[key] = stateValue(value);
  root["controller"] = controller;

  const Window& win = layout_->window();
  View* focused = win.focusedView();
  // Both arms are made Json because a string and nullptr have no common type for the conditional.
  root["focus"] = focused != nullptr ? Json(focused->identifier()) : Json(nullptr);
  if (TextField* edited = win.editedControl()) {
    // The window is reached through a const reference here, while this lookup is not a const
    // method.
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
  // Views are keyed by identifier, so identifiers must be unique: a second view with the same one
  // would replace the first.
  for (View* view : layout_->namedViews()) controls[view->identifier()] = describe(*view);
  root["controls"] = controls;

  Json constraints = Json::object();
  for (const auto& constraint : layout_->constraints()) constraints[constraint->identifier()] = constraint->constant();
  root["constraints"] = constraints;

  // Stays null when there is no touch bar or it holds no candidate list. The loop does not stop at
  // a match, so with several lists the last one is reported.
  Json candidates = nullptr;
  if (TouchBar* bar = win.currentTouchBar()) {
    for (TouchBarItem* item : bar->items()) {
      if (auto* list = dynamic_cast<CandidateListTouchBarItem*>(item)) {
        candidates = Json{{"identifier", list->identifier()},
                          {"candidates", list->candidates()},
                          {"selectedRange", rangeJson(list->selectedRange())}};
      }
    }
  }
  root["candidates"] = candidates;

  GraphicsContext context;
  // Draws the whole content into a fresh context that records the fills, so this section shows
  // what a full repaint paints now, not what was painted earlier.
  if (View* content = win.contentView()) content->display(content->frameInWindow(), context);
  Json painted = Json::array();
  for (const auto& fill : context.paintedRects()) {
    painted.push_back(Json{
        {"view", fill.view},
        {"rect", Json::array({fill.rect.origin.x, fill.rect.origin.y, fill.rect.size.width, fill.rect.size.height})},
        {"color", Json::array({fill.color.red, fill.color.green, fill.color.blue, fill.color.alpha})}});
  }
  root["painted"] = painted;
  // The pretty form indents by two spaces, the other is a single line. Strings must be valid
  // UTF-8, or dump throws.
  return pretty ? root.dump(2) : root.dump();
}

}  // namespace lq
