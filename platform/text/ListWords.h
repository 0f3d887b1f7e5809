// Lists and counts in words, by a language's own rules (ICU's list and plural
// rules), for sentences that name several things.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

// The items joined as the language `localeName` lists them ("A", "A and B",
// "A, B and C"; "A, B und C"). Without that language's rules, the items one
// comma apart: still every item.
std::string listInWords(const std::vector<std::string>& items, const std::string& localeName);

// `count` put into an ICU message pattern ("{0, plural, one {# weiterer} other
// {# weitere}}") by the plural and number rules of `localeName`; nothing when
// the pattern cannot be read.
std::optional<std::string> countInWords(std::string_view pattern, std::size_t count, const std::string& localeName);

}  // namespace lq
