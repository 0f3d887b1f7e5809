// Implements the UTF-8 / UTF-16 conversions with ICU's substituting converters.
#include "platform/text/Utf16.h"

#include <unicode/unistr.h>

namespace lq {

std::u16string toUtf16(std::string_view utf8) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<std::size_t>(text.length()));
}

std::string toUtf8(std::u16string_view utf16) {
  icu::UnicodeString text(false, reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()));
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::size_t utf16Length(std::string_view utf8) { return toUtf16(utf8).size(); }

}  // namespace lq
