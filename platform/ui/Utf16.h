// Conversions between the UTF-8 strings of the model's API and the UTF-16
// units in which the field editor counts ranges.
#pragma once

#include <string>
#include <string_view>

namespace lq {

std::u16string toUtf16(std::string_view utf8);  // invalid sequences become U+FFFD
std::string toUtf8(std::u16string_view utf16);
std::size_t utf16Length(std::string_view utf8);

}  // namespace lq
