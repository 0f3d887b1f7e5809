// Immutable sets of Unicode characters, built from a general category and
// explicit characters, and the search for the first character of a set.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace lq {

class CharacterSet {
 public:
  // The empty set.
  CharacterSet();

  // Every character of a Unicode general category, by its short or long
  // alias ("Nd", "Decimal_Number", "L"). Nothing for an unknown category.
  static std::optional<CharacterSet> withGeneralCategory(std::string_view category);

  // Decimal digits of every script (general category Nd).
  static CharacterSet decimalDigits();

  // Exactly the characters of a UTF-8 text; ill-formed bytes add U+FFFD.
  static CharacterSet withCharacters(std::string_view utf8);

  CharacterSet adding(const CharacterSet& other) const;
  CharacterSet addingCharacters(std::string_view utf8) const;

  // Every code point not in this set.
  CharacterSet inverted() const;

  bool contains(char32_t character) const;

  // The position of the first character of the text that is in this set, or
  // nothing. The UTF-16 form answers in UTF-16 units; an unpaired surrogate
  // counts as itself. The UTF-8 form answers a byte offset and treats each
  // ill-formed sequence as U+FFFD.
  std::optional<std::size_t> findFirstIn(std::u16string_view text) const;
  std::optional<std::size_t> findFirstIn(std::string_view utf8) const;

 private:
  struct Impl;
  explicit CharacterSet(std::shared_ptr<const Impl> impl);
  static CharacterSet frozen(std::unique_ptr<Impl> impl);
  // Frozen after construction, so one set can be searched from any thread.
  std::shared_ptr<const Impl> impl_;
};

}  // namespace lq
