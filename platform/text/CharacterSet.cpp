// Implements CharacterSet over frozen ICU UnicodeSets.
#include "platform/text/CharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <climits>

namespace lq {

// Holds each character set as an ICU set that is filled once, frozen and then shared, so copying a
// CharacterSet copies only a pointer. Every operation that yields a new set fills a fresh Impl and
// passes it through frozen(), leaving its sources untouched. Searches then run on the frozen set
// and turn ICU's span lengths into positions.
struct CharacterSet::Impl {
  icu::UnicodeSet set;
};

namespace {

icu::UnicodeString fromUtf8(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

}  // namespace

// Freezing has to come before the pointer becomes const; a frozen ICU set ignores later changes.
CharacterSet CharacterSet::frozen(std::unique_ptr<Impl> impl) {
  impl->set.freeze();
  return CharacterSet(std::shared_ptr<const Impl>(std::move(impl)));
}

CharacterSet::CharacterSet() : CharacterSet(frozen(std::make_unique<Impl>())) {}

CharacterSet::CharacterSet(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

std::optional<CharacterSet> CharacterSet::withGeneralCategory(std::string_view category) {
  auto impl = std::make_unique<Impl>();
  UErrorCode status = U_ZERO_ERROR;
  impl->set.applyPropertyAlias(u"General_Category", fromUtf8(category), status);
  if (U_FAILURE(status)) return std::nullopt;
  return frozen(std::move(impl));
}

CharacterSet CharacterSet::decimalDigits() {
  // The dereference relies on ICU knowing the alias "Nd".
  static const CharacterSet digits = *withGeneralCategory("Nd");
  return digits;
}

CharacterSet CharacterSet::withCharacters(std::string_view utf8) { return CharacterSet().addingCharacters(utf8); }

// The union starts from an empty set because a copy of a frozen set would be frozen too and ignore
// addAll.
CharacterSet CharacterSet::adding(const CharacterSet& other) const {
  auto impl = std::make_unique<Impl>();
  impl->set.addAll(impl_->set).addAll(other.impl_->set);
  return frozen(std::move(impl));
}

CharacterSet CharacterSet::addingCharacters(std::string_view utf8) const {
  auto impl = std::make_unique<Impl>();
  impl->set.addAll(impl_->set).addAll(fromUtf8(utf8));
  return frozen(std::move(impl));
}

CharacterSet CharacterSet::inverted() const {
  auto impl = std::make_unique<Impl>();
  // The complement includes surrogates and U+FFFD unless the source holds them, so a search can
  // stop at ill-formed text.
  impl->set.addAll(impl_->set).complement();
  return frozen(std::move(impl));
}

bool CharacterSet::contains(char32_t character) const {
  if (character > 0x10FFFF) return false;
  return impl_->set.contains(static_cast<UChar32>(character));
}

std::optional<std::size_t> CharacterSet::findFirstIn(std::u16string_view text) const {
  if (text.size() > INT32_MAX) return std::nullopt;
  int32_t length = static_cast<int32_t>(text.size());
  // The span is the leading run without members, so its length is the first member's position, or
  // the whole length when there is none.
  int32_t outside = impl_->set.span(text.data(), length, USET_SPAN_NOT_CONTAINED);
  if (outside >= length) return std::nullopt;
  return static_cast<std::size_t>(outside);
}

std::optional<std::size_t> CharacterSet::findFirstIn(std::string_view utf8) const {
  if (utf8.size() > INT32_MAX) return std::nullopt;
  int32_t length = static_cast<int32_t>(utf8.size());
  // Counted in bytes: the first digit of "é1" is at 2 here, but at 1 in the UTF-16 form.
  int32_t outside = impl_->set.spanUTF8(utf8.data(), length, USET_SPAN_NOT_CONTAINED);
  if (outside >= length) return std::nullopt;
  return static_cast<std::size_t>(outside);
}

}  // namespace lq
