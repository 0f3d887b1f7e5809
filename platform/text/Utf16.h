// Conversions between the UTF-8 text the program keeps and the UTF-16 units
// in which editing ranges, prefix lengths and field positions are counted.
#pragma once

#include <string>
#include <string_view>

namespace lq {

// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subsequence,
// so every input has an answer and nothing is silently lost in length.
std::u16string toUtf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// The length of a text in UTF-16 units, as the field editor counts it.
std::size_t utf16Length(std::string_view utf8);

// A character outside the Basic Multilingual Plane is a surrogate pair: two
// units that editing, typing and filtering move or remove together. These
// give the units (2 for a pair, else 1) of the character that starts at `at`,
// or that ends at `at`; 0 at the end, or at the start, of the text.
std::size_t characterLengthAt(std::u16string_view text, std::size_t at);
std::size_t characterLengthBefore(std::u16string_view text, std::size_t at);

}  // namespace lq
