// The texts a host draws around the form, in the person's language.
#pragma once

#include <string>
#include <string_view>

namespace lq {

// The text of `key` (its English form) from the hosts' table of the core
// kit's bundle, for the current locale; the key itself when no table holds it.
std::string hostText(std::string_view key);

}  // namespace lq
