// Implements how the terminal session paints the widget: each kind of
// control in its columns, an open list or menu over the rows below it, and
// the bottom line with the candidate row or key hints.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "hosts/common/HostText.h"
#include "hosts/tui/TerminalSession.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"

namespace lq::tui {

namespace {

// Writes `text` centred in the span, or from its start when it does not fit.
void putCentred(Canvas& canvas, int row, int column, int width, std::string_view text, std::uint8_t attributes) {
  int start = column + std::max(0, (width - displayWidth(text)) / 2);
  canvas.put(row, start, text, attributes, width - (start - column));
}

// A segment's name in the person's language: the widget localizes its image's
// description, while the label stays as the layout wrote it.
std::string segmentLabel(const SegmentedControl* control, std::int64_t segment) {
  const SegmentImage* image = control->imageForSegment(segment);
  if (image != nullptr && !image->accessibilityDescription.empty()) return image->accessibilityDescription;
  std::string label = control->labelForSegment(segment);
  if (!label.empty() || image == nullptr) return label;
  return image->name;
}

// `text`, or when it is wider than `width` columns, as much as fits before a "…".
std::string fitted(std::string_view text, int width) {
  return displayWidth(text) <= width ? std::string(text) : truncated(text, width);
}

// The date picker's elements as text: year, month, day, then hour and minute when shown.
std::vector<std::string> dateElements(const DatePicker* picker) {
  // Whole seconds straight from the microseconds: the clock's own nanoseconds would wrap past 2262.
  auto seconds = static_cast<std::time_t>(
      std::chrono::floor<std::chrono::seconds>(picker->dateValue()).time_since_epoch().count());
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[16];
  std::vector<std::string> parts;
  std::snprintf(buffer, sizeof buffer, "%04d", local.tm_year + 1900);
  parts.emplace_back(buffer);
  for (int value : {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min}) {
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    parts.emplace_back(buffer);
  }
  if ((picker->datePickerElements() & DatePickerElementHourMinute) == 0) parts.resize(3);
  return parts;
}

// The hints as one line of at most `width` columns: with narrower separators
// when they do not fit, then without the last hints, never cut inside one.
std::string hintLine(const std::vector<KeyHint>& hints, int width) {
  for (std::size_t count = hints.size(); count > 0; --count) {
    for (std::string_view separator : {" · ", "  "}) {
      std::string line;
      for (std::size_t i = 0; i < count; ++i)
        line += (i == 0 ? "" : std::string(separator)) + hints[i].key + " " + hints[i].action;
      if (displayWidth(line) <= width) return line;
    }
  }
  return {};
}

}  // namespace

void TerminalSession::paint(Canvas& canvas) {
  regions_.clear();
  cursor_.reset();
  columns_ = canvas.columns();
  int widgetColumns = std::min(columns_, MaxWidgetColumns);

  Placement placed = placement(columns_);
  focusedView();  // settles the session's own focus before anything shows it
  // The key hints, the chips when they show, and a line for the status when there is one.
  int bottomRows = (showsCandidates() ? 2 : 1) + (statusText().empty() ? 0 : 1);
  int visibleLines = canvas.rows() - WidgetTopRow - bottomRows;
  if (columns_ < MinColumns || visibleLines < 1) {
    paintTooSmall(canvas);
    return;
  }
  scroll_ = scrolledLine(placed, visibleLines);

  // The panel's title over the widget, with marks where lines of the form are out of view.
  canvas.put(0, 1, host_.bundle().displayName, AttrBold, widgetColumns - 4);
  if (scroll_ > 0) canvas.put(0, widgetColumns - 3, "▲", AttrDim);
  if (scroll_ + visibleLines < placed.lineCount) canvas.put(0, widgetColumns - 2, "▼", AttrDim);
  canvas.fill(1, 0, widgetColumns, U'─', AttrDim);

  int lastRow = WidgetTopRow + visibleLines - 1;
  int lowestRow = WidgetTopRow - 1;
  auto rowOf = [this](const PlacedControl& control) { return WidgetTopRow + control.line - scroll_; };
  for (const PlacedControl& control : placed.controls) {
    int row = rowOf(control);
    if (row < WidgetTopRow || row > lastRow) continue;
    paintControl(canvas, control, row);
    lowestRow = std::max(lowestRow, row);
  }
  // The chosen account's currency at the right end of the amount, while the text leaves room.
  for (const ControlAnnotation& annotation : host_.controller().controlAnnotations()) {
    for (const PlacedControl& control : placed.controls) {
      int row = rowOf(control);
      if (control.control->identifier() != annotation.controlName || row < WidgetTopRow || row > lastRow) continue;
      TextField* edited = editedShownField();
      std::string text =
          edited == control.control ? host_.window().fieldEditor().string() : control.control->stringValue();
      int room = control.width - 2 - displayWidth(text) - 1;
      int shown = displayWidth(annotation.text);
      if (shown <= room) canvas.put(row, control.column + control.width - 1 - shown, annotation.text, AttrDim);
    }
  }
  // Under the widget, one line kept empty, then what the bottom lines may grow into.
  paintBottomLines(canvas, lowestRow + 2);
  // Lists and menus lie over everything else.
  for (const PlacedControl& control : placed.controls) {
    auto* combo = dynamic_cast<ComboBox*>(control.control);
    if (combo == nullptr || !combo->isListOpen() || rowOf(control) < WidgetTopRow) continue;
    std::int64_t highlight = combo == listCombo_ ? listHighlight_ : combo->indexOfSelectedItem();
    paintList(canvas, control, rowOf(control), combo->objectValues(), highlight, HitRegion::Part::ListEntry);
  }
  if (openMenu_ != nullptr) {
    const PlacedControl* control = placed.find(openMenu_);
    if (control != nullptr && rowOf(*control) >= WidgetTopRow) {
      // Each account with its currency and owner beside the name, in the menu only.
      std::vector<std::string> entries = openMenu_->itemTitles();
      int widest = 0;
      for (const std::string& entry : entries) widest = std::max(widest, displayWidth(entry));
      for (std::size_t i = 0; i < entries.size() && i < menuDetails_.size(); ++i) {
        if (menuDetails_[i].empty()) continue;
        entries[i] +=
            std::string(static_cast<std::size_t>(widest - displayWidth(entries[i]) + 2), ' ') + menuDetails_[i];
      }
      paintList(canvas, *control, rowOf(*control), entries, menuHighlight_, HitRegion::Part::MenuItem);
    }
  }
}

int TerminalSession::scrolledLine(const Placement& placed, int visibleLines) {
  if (placed.lineCount <= visibleLines) return 0;
  int scroll = scroll_;
  View* focus = editedShownField() != nullptr ? static_cast<View*>(editedShownField()) : hostFocus_;
  if (const PlacedControl* at = placed.find(focus)) {
    if (at->line < scroll) scroll = at->line;
    if (at->line >= scroll + visibleLines) scroll = at->line - visibleLines + 1;
  }
  return std::clamp(scroll, 0, placed.lineCount - visibleLines);
}

void TerminalSession::paintTooSmall(Canvas& canvas) {
  // Too few cells for one line of the form: say so, and still tell a refused save.
  std::vector<std::string> lines = wrapped(hostText("The terminal is too small to show the widget."), canvas.columns());
  for (const std::string& line : wrapped(statusText(), canvas.columns())) lines.push_back(line);
  for (int row = 0; row < canvas.rows() && row < static_cast<int>(lines.size()); ++row) {
    bool last = row == canvas.rows() - 1 && static_cast<int>(lines.size()) > canvas.rows();
    canvas.put(row, 0,
               last ? truncated(lines[static_cast<std::size_t>(row)] + " …", canvas.columns())
                    : lines[static_cast<std::size_t>(row)],
               AttrBold);
  }
}

void TerminalSession::paintControl(Canvas& canvas, const PlacedControl& placed, int row) {
  Control* control = placed.control;
  int column = placed.column;
  int width = placed.width;
  bool focused = control == hostFocus_;
  std::uint8_t base = control->isEnabled() ? AttrNone : AttrDim;
  regions_.push_back(HitRegion{row, column, width, HitRegion::Part::Control, control, 0});

  if (auto* button = dynamic_cast<Button*>(control)) {
    std::string title = button->attributedTitle() ? button->attributedTitle()->string : button->title();
    std::uint8_t attributes = base | (focused ? AttrReverse : AttrNone);
    if (button->buttonType() == Button::Type::CheckBox) {
      canvas.put(row, column, std::string(button->state() != 0 ? "[x] " : "[ ] ") + title, attributes, width);
    } else {
      putCentred(canvas, row, column, width, "< " + title + " >",
                 attributes | (button->isEnabled() ? AttrBold : AttrNone));
    }
    return;
  }
  if (auto* segments = dynamic_cast<SegmentedControl*>(control)) {
    std::int64_t count = segments->segmentCount();
    double total = 0;
    for (std::int64_t i = 0; i < count; ++i) total += segments->widthForSegment(i);
    double start = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      double share = total > 0 ? segments->widthForSegment(i) / total : 1.0 / static_cast<double>(count);
      int from = column + static_cast<int>(std::lround(start * width));
      start += share;
      int to = column + static_cast<int>(std::lround(start * width));
      bool selected = i == segments->selectedSegment();
      std::string label = segmentLabel(segments, i);
      std::uint8_t attributes = base | (selected ? AttrReverse : AttrNone) | (focused ? AttrBold : AttrNone);
      canvas.fill(row, from, to - from, U' ', attributes);
      // Segments abut: each label keeps a column of its span blank.
      std::string shown = selected ? "[" + fitted(label, to - from - 3) + "]" : fitted(label, to - from - 1);
      putCentred(canvas, row, from, to - from, shown, attributes);
      regions_.push_back(HitRegion{row, from, to - from, HitRegion::Part::Segment, control, static_cast<int>(i)});
    }
    return;
  }
  if (auto* popUp = dynamic_cast<PopUpButton*>(control)) {
    std::uint8_t attributes = base | (focused ? AttrReverse : AttrNone);
    canvas.fill(row, column, width, U' ', attributes);
    canvas.put(row, column, "<", attributes);
    if (popUp->numberOfItems() == 0) {
      // No account to choose yet (the status line says how to add some).
      canvas.put(row, column + 1, hostText("No accounts yet"), attributes | AttrDim, std::max(0, width - 4));
    } else {
      canvas.put(row, column + 1, popUp->titleOfSelectedItem(), attributes, std::max(0, width - 4));
    }
    canvas.put(row, column + std::max(1, width - 2), "▾>", attributes);
    return;
  }
  if (auto* picker = dynamic_cast<DatePicker*>(control)) {
    std::vector<std::string> parts = dateElements(picker);
    if (focused && !dateTyping_.empty()) {
      // What is being typed stands in place of the date until it is applied or dropped.
      int dateWidth = 2;
      for (std::size_t i = 0; i < parts.size(); ++i) dateWidth += displayWidth(parts[i]) + (i > 0 ? 1 : 0);
      int at = column + canvas.put(row, column, "[", base, width);
      canvas.fill(row, at, std::min(dateWidth, width) - 2, U' ', base | AttrUnderline);
      int typed = canvas.put(row, at, dateTyping_, base | AttrUnderline, std::max(0, width - 2));
      canvas.put(row, column + std::min(dateWidth, width) - 1, "]", base);
      cursor_ = std::make_pair(row, at + typed);
      return;
    }
    int at = column + canvas.put(row, column, "[", base, width);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) at += canvas.put(row, at, i == 3 ? " " : (i == 4 ? ":" : "-"), base, column + width - at);
      bool current = focused && static_cast<int>(i) == dateElement_;
      at += canvas.put(row, at, parts[i], base | (current ? AttrReverse : AttrNone), column + width - at);
    }
    canvas.put(row, at, "]", base, column + width - at);
    return;
  }
  if (auto* field = dynamic_cast<TextField*>(control)) {
    if (!field->isEditable() && !field->isSelectable()) {
      canvas.put(row, column, fitted(field->stringValue(), placed.textWidth), base, width);
      return;
    }
    paintTextField(canvas, field, row, column, width);
  }
}

void TerminalSession::paintTextField(Canvas& canvas, TextField* field, int row, int column, int width) {
  auto* combo = dynamic_cast<ComboBox*>(field);
  std::uint8_t base = field->isEnabled() ? AttrNone : AttrDim;
  int inner = std::max(0, width - 2 - (combo != nullptr ? 1 : 0));
  canvas.put(row, column, "[", base);
  canvas.put(row, column + width - 1, "]", base);
  if (combo != nullptr) {
    canvas.put(row, column + width - 2, "▾", base);
    regions_.push_back(HitRegion{row, column + width - 2, 2, HitRegion::Part::ComboArrow, combo, 0});
  }
  FieldEditor* editor = host_.window().fieldEditor_forObject(false, field);
  std::u16string text = editor != nullptr ? editor->string16() : toUtf16(field->stringValue());
  if (text.empty()) {
    if (const auto& placeholder = field->cell()->placeholderAttributedString()) {
      canvas.put(row, column + 1, truncated(placeholder->string, inner), AttrDim, inner);
    }
    if (editor != nullptr) cursor_ = std::make_pair(row, column + 1);
    return;
  }

  // Glyphs with the UTF-16 offset each starts at, since the editor counts in UTF-16 units.
  std::u32string glyphs = decodeUtf8(toUtf8(text));
  std::vector<std::int64_t> offsets;
  std::int64_t unit = 0;
  for (char32_t glyph : glyphs) {
    offsets.push_back(unit);
    unit += glyph > 0xFFFF ? 2 : 1;
  }
  TextRange selection = editor != nullptr ? editor->selectedRange() : TextRange{0, 0};
  int caretColumn = 0;
  for (std::size_t i = 0; i < glyphs.size() && offsets[i] < selection.location; ++i)
    caretColumn += glyphWidth(glyphs[i]);
  // Scroll so that the caret stays inside the field.
  int scroll = editor != nullptr ? std::max(0, caretColumn - inner + 1) : 0;
  int at = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    int glyphColumns = glyphWidth(glyphs[i]);
    if (at >= scroll) {
      if (at - scroll + glyphColumns > inner) break;
      bool selected = editor != nullptr && offsets[i] >= selection.location && offsets[i] < selection.end();
      canvas.put(row, column + 1 + at - scroll, std::u32string_view(&glyphs[i], 1),
                 base | (selected ? AttrReverse : AttrNone));
    }
    at += glyphColumns;
  }
  if (editor != nullptr) cursor_ = std::make_pair(row, column + 1 + caretColumn - scroll);
}

void TerminalSession::paintList(Canvas& canvas, const PlacedControl& placed, int row,
                                const std::vector<std::string>& entries, std::int64_t highlight, HitRegion::Part part) {
  int widest = 0;
  for (const std::string& entry : entries) widest = std::max(widest, displayWidth(entry));
  int width = std::clamp(widest + 4, placed.width, std::max(placed.width, canvas.columns() - placed.column));
  auto count = static_cast<int>(entries.size());
  int room = canvas.rows() - 1 - (row + 1) - 2;  // rows between the borders, above the bottom line
  // On the last lines of a small terminal the list opens upwards when there is more room above.
  int roomAbove = row - 2;
  bool upwards = room < std::min(count, 3) && roomAbove > room;
  if (upwards) room = roomAbove;
  if (room < 1) return;
  int shown = std::min(count, room);
  int top = upwards ? row - shown - 2 : row + 1;
  int first = highlight >= shown ? static_cast<int>(highlight) - shown + 1 : 0;
  int column = placed.column;

  canvas.fill(top, column, width, U'─');
  canvas.put(top, column, "┌");
  canvas.put(top, column + width - 1, "┐");
  for (int i = 0; i < shown; ++i) {
    int index = first + i;
    int line = top + 1 + i;
    bool current = index == highlight;
    canvas.fill(line, column, width, U' ');
    canvas.put(line, column, "│");
    canvas.put(line, column + width - 1, "│");
    std::uint8_t attributes = current ? AttrReverse : AttrNone;
    canvas.fill(line, column + 1, width - 2, U' ', attributes);
    canvas.put(line, column + 1, current ? "▸" : " ", attributes);
    canvas.put(line, column + 2, entries[static_cast<std::size_t>(index)], attributes, width - 3);
    regions_.push_back(HitRegion{line, column + 1, width - 2, part, placed.control, index});
  }
  int bottom = top + 1 + shown;
  canvas.fill(bottom, column, width, U'─');
  canvas.put(bottom, column, "└");
  canvas.put(bottom, column + width - 1, "┘");
}

bool TerminalSession::showsCandidates() {
  CandidateListTouchBarItem* item = editedShownField() != nullptr ? candidateItem() : nullptr;
  return item != nullptr && !item->candidates().empty();
}

std::vector<KeyHint> TerminalSession::keyHints() {
  std::vector<KeyHint> hints;
  auto add = [&hints](std::string_view key, std::string_view action) {
    hints.push_back(KeyHint{hostText(key), hostText(action)});
  };
  TextField* field = editedShownField();
  if (openMenu_ != nullptr || (listCombo_ != nullptr && listCombo_->isListOpen() && field == listCombo_)) {
    add("↑↓", "choose");
    add("Return", "take");
    add("Esc", "close");
    return hints;
  }
  // Where Ctrl-Z takes the status line's offer (nothing is being typed), it
  // comes first, so that the narrowest line keeps it.
  StatusModel::Line status = host_.status().line();
  if (field == nullptr) {
    if (status.offer == StatusModel::Offer::Undo) add("Ctrl-Z", "undo");
    if (status.offer == StatusModel::Offer::Restore) add("Ctrl-Z", "restore");
  }
  // Taken from anywhere in the form, a field included: it comes next.
  if (status.lastTime) add("Ctrl-L", "as last time");
  if (isCollapsed()) {
    add("Return", "new transaction");
    add("q", "quit");
    return hints;
  }
  if (field != nullptr) {
    add("Return", "done");
    if (showsCandidates()) add("Alt-1…9", "choose");
    add("Tab", "next");
    if (dynamic_cast<ComboBox*>(field) != nullptr) add("F4", "list");
  } else if (dynamic_cast<DatePicker*>(hostFocus_) != nullptr) {
    if (!dateTyping_.empty()) {
      add("Return", "apply");
      add("Esc", "drop");
      return hints;
    }
    add("←→", "part");
    add("↑↓", "change");
    add("t y ±N", "type");
    add("Tab", "next");
  } else if (dynamic_cast<SegmentedControl*>(hostFocus_) != nullptr) {
    add("←→", "choose");
    add("Tab", "next");
  } else if (dynamic_cast<PopUpButton*>(hostFocus_) != nullptr) {
    add("Space", "menu");
    add("Tab", "next");
  } else if (dynamic_cast<Button*>(hostFocus_) != nullptr) {
    add("Space", "press");
    add("Tab", "next");
  } else {
    add("Tab", "next");
  }
  add("Esc", "cancel");
  return hints;
}

void TerminalSession::paintBottomLines(Canvas& canvas, int firstFreeRow) {
  int row = canvas.rows() - 1;
  CandidateListTouchBarItem* item = showsCandidates() ? candidateItem() : nullptr;
  if (item != nullptr) {
    // The chips go above the hints, which keep telling how to take them.
    int column = 0;
    const auto& candidates = item->candidates();
    for (std::size_t i = 0; i < candidates.size() && i < 9 && column < canvas.columns(); ++i) {
      std::string chip = "[" + std::to_string(i + 1) + " " + candidates[i] + "]";
      int used = canvas.put(row - 1, column, chip, AttrReverse);
      regions_.push_back(HitRegion{row - 1, column, used, HitRegion::Part::Candidate, nullptr, static_cast<int>(i)});
      column += used + 1;
    }
  }
  // The status line stands above the chips and hints, beside them in view.
  if (!statusText().empty()) paintStatus(canvas, firstFreeRow, item != nullptr ? row - 2 : row - 1);
  if (!refusal_.empty()) {
    canvas.put(row, 1, truncated(refusal_, canvas.columns() - 2), AttrBold);
    return;
  }
  canvas.put(row, 1, hintLine(keyHints(), canvas.columns() - 2), AttrDim);
}

void TerminalSession::paintStatus(Canvas& canvas, int firstFreeRow, int bottom) {
  int width = canvas.columns() - 2;  // the margin of the key hints on either side
  StatusModel::Line status = host_.status().line();
  std::vector<std::string> lines = wrapped(status.text, width);
  // An outcome stands out; why Done is disabled, or what it offers, is a quieter hint.
  const int attributes =
      status.kind == WidgetStatus::Kind::DoneUnavailable || status.kind == WidgetStatus::Kind::LastTimeOffered
          ? AttrNone
          : AttrBold;
  // A long report grows upwards into lines the widget leaves free; what still does not fit is cut.
  int room = std::max(1, bottom - std::max(firstFreeRow, WidgetTopRow) + 1);
  if (static_cast<int>(lines.size()) > room) {
    std::string rest;
    for (std::size_t i = static_cast<std::size_t>(room) - 1; i < lines.size(); ++i)
      rest += (rest.empty() ? "" : " ") + lines[i];
    lines.resize(static_cast<std::size_t>(room));
    lines.back() = truncated(rest, width);
  }
  int row = bottom - static_cast<int>(lines.size()) + 1;
  for (const std::string& line : lines) canvas.put(row++, 1, line, attributes, width);
}

}  // namespace lq::tui
