// Fuzzes the amount reading: the locale-aware number reading, the amount
// character test, the save-time reading and the plain format it feeds.
#include "fuzz/FuzzInput.h"
#include "platform/text/AmountText.h"
#include "platform/text/Numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  std::string_view text = fuzz::takeLocale(data, size);

  NumberReading leading = readLeadingNumber(text);
  fuzz::check(leading.used <= text.size());
  fuzz::check(leading.value.has_value() == (leading.used > 0));

  std::optional<Decimal> whole = readNumber(text);
  if (whole) fuzz::check(leading.used == text.size() && leading.value == whole);

  for (char16_t zero : {u'\u0660', u'\u06F0'}) {
    fuzz::check(readNumber(fuzz::withDigitsOf(text, zero)) == whole);
  }

  isAmountText(text);
  if (std::optional<Decimal> saved = readAmountForSaving(text)) {
    std::string written = formatPlain(*saved, 5);
    fuzz::check(isAmountText(written));
    fuzz::check(readAmountForSaving(written) == saved->rounded(5));
  }
  return 0;
}
