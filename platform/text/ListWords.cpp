/*
 * Puts lists and counts into words through ICU, each call building its own formatter for the given
 * locale. One UErrorCode runs through construction and formatting, and a failure ends in
 * comma-joined items for a list, nothing for a count.
 */
#include "platform/text/ListWords.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace lq {

namespace {

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string listInWords(const std::vector<std::string>& items, const std::string& localeName) {
  std::vector<icu::UnicodeString> texts;
  texts.reserve(items.size());
  for (const std::string& item : items) texts.push_back(icu::UnicodeString::fromUTF8(item));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> format(icu::ListFormatter::createInstance(
      icu::Locale(localeName.c_str()), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
  icu::UnicodeString out;
  // A failed createInstance is caught here, before format is dereferenced; a failure while
  // formatting falls through to the plain join, which starts afresh from items.
  if (U_SUCCESS(status)) format->format(texts.data(), static_cast<int32_t>(texts.size()), out, status);
  if (U_SUCCESS(status)) return utf8(out);
  std::string words;
  for (const std::string& item : items) words += (words.empty() ? "" : ", ") + item;
  return words;
}

std::optional<std::string> countInWords(std::string_view pattern, std::size_t count, const std::string& localeName) {
  UErrorCode status = U_ZERO_ERROR;
  icu::MessageFormat format(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      icu::Locale(localeName.c_str()), status);
  // The only argument, so the pattern must call it {0}: count 3 with "other {# weitere}" in German
  // gives "3 weitere".
  const icu::Formattable arguments[] = {icu::Formattable(static_cast<int64_t>(count))};
  icu::UnicodeString out;
  icu::FieldPosition position;
  if (U_SUCCESS(status)) format.format(arguments, 1, out, position, status);
  if (U_FAILURE(status)) return std::nullopt;
  return utf8(out);
}

}  // namespace lq
