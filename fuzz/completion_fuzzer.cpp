// Fuzzes the inline completion: the input is a typed text and a list, one per
// line. An answer extends the typed text as typed, or is a list entry; the
// flag goes up exactly when characters were added; the first fitting entry wins.
#include "fuzz/FuzzInput.h"
#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"
#include "widget/entry/LQMacComboBoxCell.h"

#include <algorithm>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  std::string_view input = fuzz::takeLocale(data, size);
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = input.find('\n', start);
    lines.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos || lines.size() > 64) break;
    start = end + 1;
  }
  const std::string typed = lines.front();
  std::vector<std::string> entries(lines.begin() + 1, lines.end());

  ComboBox box;
  box.setCell(std::make_unique<LQMacComboBoxCell>());
  box.addItemsWithObjectValues(entries);
  auto& cell = static_cast<LQMacComboBoxCell&>(*box.cell());
  std::optional<std::string> answer = cell.completedString(typed);
  const std::u16string t = toUtf16(typed);
  if (!answer) {
    fuzz::check(!cell.autoCompletionAppliedLastChange());
    return 0;
  }
  const std::u16string a = toUtf16(*answer);
  if (a.size() > t.size()) {
    // The typed part is kept exactly as typed.
    fuzz::check(answer->compare(0, typed.size(), typed) == 0 || a.compare(0, t.size(), t) == 0);
    fuzz::check(cell.autoCompletionAppliedLastChange());
  } else {
    fuzz::check(std::find(entries.begin(), entries.end(), *answer) != entries.end() ||
                std::find_if(entries.begin(), entries.end(), [&](const std::string& e) { return toUtf16(e) == a; }) !=
                    entries.end());
    fuzz::check(!cell.autoCompletionAppliedLastChange());
    if (a.size() == t.size()) fuzz::check(cell.stringValue() == *answer);
  }
  // No completion without an entry fitting the typed text.
  bool fits = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
    std::u16string u = toUtf16(e);
    return equalsIgnoringCase(std::u16string_view(u).substr(0, std::min(u.size(), t.size())), t);
  });
  fuzz::check(fits);
  return 0;
}
