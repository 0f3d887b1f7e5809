// The texts a host draws around the form, in the person's language.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

// The text of `key` (its English form) from the hosts' table of the core
// kit's bundle, for the current locale; the key itself when no table holds it.
std::string hostText(std::string_view key);

// The same text with "%1" to "%9" replaced by the arguments, in one pass: a
// translation may move or repeat them, and an argument is never read for
// placeholders, so a name holding "%2" stays as typed. A placeholder without
// an argument is left as it stands.
std::string hostText(std::string_view key, std::initializer_list<std::string_view> arguments);

// The names as a sentence of the hosts' texts lists them, by the list rules
// of that text's language ("A", "A and B", "A, B and C"; "A, B und C"). Past
// the first `shown`, the rest are counted instead ("…, H and 3 more").
std::string hostTextList(const std::vector<std::string>& names, std::size_t shown);

}  // namespace lq
