// The core kit's localized text for a key, as the form's labels use it.
#pragma once

#include <string>
#include <string_view>

namespace lq {

// The text of `key` in the core kit's table for the current locale; the key
// itself when the table or the bundle lacks it.
std::string LQLocalizedString(std::string_view key);

// `text` with its "%1" replaced by `argument` (translations may move it).
std::string LQLocalizedString(std::string_view key, std::string_view argument);

}  // namespace lq
