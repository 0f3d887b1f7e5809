// Fuzzes the amount fields' filter: whatever is typed or pasted, the kept
// text is an amount text, is the text itself when that was one, otherwise the
// text without its last character or "", and filtering it again keeps it.
#include "fuzz/FuzzInput.h"
#include "platform/text/AmountText.h"
#include "platform/text/Utf16.h"
#include "widget/controller/TodayViewController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  std::string_view text = fuzz::takeLocale(data, size);
  static TodayViewController* controller = new TodayViewController();

  const bool valid = controller->stringIsValidAmount(text);
  fuzz::check(valid == isAmountText(text));
  std::string kept = controller->processEnteredAmount(text);
  fuzz::check(controller->stringIsValidAmount(kept));
  fuzz::check(controller->processEnteredAmount(kept) == kept);
  if (valid) {
    fuzz::check(kept == text);
  } else if (!kept.empty()) {
    // Only the last character may go: the kept text is a proper prefix of the typed one.
    std::u16string typed = toUtf16(text);
    std::u16string rest = toUtf16(kept);
    fuzz::check(rest.size() < typed.size() && typed.size() - rest.size() <= 2);
    fuzz::check(typed.compare(0, rest.size(), rest) == 0);
  }
  return 0;
}
