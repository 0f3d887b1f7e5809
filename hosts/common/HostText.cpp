#include "hosts/common/HostText.h"

#include <algorithm>

#include "lq/Identifiers.h"
#include "platform/text/Bundle.h"
#include "platform/text/ListWords.h"

namespace lq {

namespace {

// The texts' own language, which their lists and counts follow, rather than
// the person's locale: a locale without a table reads English sentences, and
// their lists must not come out in another language. The table names it; its
// English writes no comma before "and".
std::string textLocale() {
  constexpr std::string_view key = "Locale of lists and counts";
  std::string name = hostText(key);
  return name == key ? std::string("en_001") : name;
}

// "3 more" by the plural rules of the texts' language, from the message
// pattern the table holds for it.
std::string moreNames(std::size_t count, const std::string& locale) {
  return countInWords(hostText("%1 more"), count, locale).value_or(std::to_string(count) + " more");
}

}  // namespace

std::string hostText(std::string_view key) {
  auto bundle = Bundle::bundleWithIdentifier(CoreKitBundleIdentifier);
  if (!bundle) return std::string(key);
  return bundle->localizedString(key, "", "Hosts");
}

std::string hostText(std::string_view key, std::initializer_list<std::string_view> arguments) {
  const std::string text = hostText(key);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(text[i + 1] - '1');
      if (index < arguments.size()) {
        out += *(arguments.begin() + index);
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string hostTextList(const std::vector<std::string>& names, std::size_t shown) {
  const std::string locale = textLocale();
  std::vector<std::string> items(names.begin(),
                                 names.begin() + static_cast<std::ptrdiff_t>(std::min(shown, names.size())));
  if (names.size() > shown) items.push_back(moreNames(names.size() - shown, locale));
  return listInWords(items, locale);
}

}  // namespace lq
