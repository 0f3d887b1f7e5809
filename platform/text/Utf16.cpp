// Implements the UTF-8 / UTF-16 conversions with ICU's substituting converters, and the surrogate-pair steps.
#include "platform/text/Utf16.h"

#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace lq {

std::u16string toUtf16(std::string_view utf8) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<std::size_t>(text.length()));
}

std::string toUtf8(std::u16string_view utf16) {
  // The false argument says the units need not end in a null; the string only aliases the caller's
  // buffer, so it must not outlive it.
  icu::UnicodeString text(false, reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()));
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Converts the whole text, so ill-formed bytes count as the U+FFFD units toUtf16 puts in their
// place.
std::size_t utf16Length(std::string_view utf8) { return toUtf16(utf8).size(); }

std::size_t characterLengthAt(std::u16string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  // In "a", D83D, DE00, index 1 gives 2; index 2, inside the pair, gives 1, as does an unpaired
  // surrogate.
  return at + 1 < text.size() && U16_IS_LEAD(text[at]) && U16_IS_TRAIL(text[at + 1]) ? 2 : 1;
}

std::size_t characterLengthBefore(std::u16string_view text, std::size_t at) {
  if (at == 0 || at > text.size()) return 0;
  return at >= 2 && U16_IS_TRAIL(text[at - 1]) && U16_IS_LEAD(text[at - 2]) ? 2 : 1;
}

}  // namespace lq
