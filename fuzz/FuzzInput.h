// Splits a fuzzer's input into a locale (its first byte) and a text (the rest),
// and the digit mapping the fuzzers check results against.
#pragma once

#include "platform/text/Utf16.h"

#include <unicode/locid.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lq::fuzz {

inline constexpr const char* Locales[] = {"en_US", "de_DE", "fr_FR", "ar_EG", "fa_IR", "sv_SE", "de_CH", "hi_IN"};

// Sets ICU's default locale from the first byte and answers the rest as the text.
inline std::string_view takeLocale(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale(Locales[data[0] % std::size(Locales)]), status);
  return std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
}

// The text with every ASCII digit replaced by the same digit of another script.
inline std::string withDigitsOf(std::string_view text, char16_t zero) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      out += toUtf8(std::u16string(1, static_cast<char16_t>(zero + (c - '0'))));
    } else {
      out += c;
    }
  }
  return out;
}

// An invariant that does not hold is a finding: stop here so the fuzzer keeps the input.
inline void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace lq::fuzz
