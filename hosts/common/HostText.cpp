#include "hosts/common/HostText.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <memory>

#include "lq/Identifiers.h"
#include "platform/text/Bundle.h"

namespace lq {

namespace {

// The texts' own language, which their lists and counts follow, rather than
// the person's locale: a locale without a table reads English sentences, and
// their lists must not come out in another language. The table names it; its
// English writes no comma before "and".
icu::Locale textLocale() {
  constexpr std::string_view key = "Locale of lists and counts";
  std::string name = hostText(key);
  return icu::Locale(name == key ? "en_001" : name.c_str());
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// "3 more" by the plural rules of the texts' language, from the message
// pattern the table holds for it.
std::string moreNames(std::size_t count, const icu::Locale& locale) {
  const std::string pattern = hostText("%1 more");
  UErrorCode status = U_ZERO_ERROR;
  icu::MessageFormat format(icu::UnicodeString::fromUTF8(pattern), locale, status);
  const icu::Formattable arguments[] = {icu::Formattable(static_cast<int64_t>(count))};
  icu::UnicodeString out;
  icu::FieldPosition position;
  if (U_SUCCESS(status)) format.format(arguments, 1, out, position, status);
  if (U_FAILURE(status)) return std::to_string(count) + " more";
  return utf8(out);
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
  const icu::Locale locale = textLocale();
  std::vector<icu::UnicodeString> items;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) items.push_back(icu::UnicodeString::fromUTF8(names[i]));
  if (names.size() > shown) items.push_back(icu::UnicodeString::fromUTF8(moreNames(names.size() - shown, locale)));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> format(
      icu::ListFormatter::createInstance(locale, ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
  icu::UnicodeString out;
  if (U_SUCCESS(status)) format->format(items.data(), static_cast<int32_t>(items.size()), out, status);
  if (U_FAILURE(status)) {
    // No list rules to be had: the names, one comma apart, are still every name.
    std::string words;
    for (const icu::UnicodeString& item : items) words += (words.empty() ? "" : ", ") + utf8(item);
    return words;
  }
  return utf8(out);
}

}  // namespace lq
