// Comparisons of names for completion, filtering and sorted suggestion lists,
// and the composition of a sub-category's list text.
#pragma once

#include <climits>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

// [SECTION] Case-insensitive equality (completion)
//
// Only case is ignored; accents and every other difference count. Canonically
// equivalent texts are equal, so "é" (U+00E9) equals "e" + U+0301 although their
// UTF-16 lengths differ; case is folded with the full Unicode folding ("ß" equals "SS").
std::strong_ordering compareIgnoringCase(std::u16string_view a, std::u16string_view b);
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// What comparing ignoring case compares: NFD(fold(NFD(text))). Two texts are
// equal ignoring case exactly when these are equal.
std::u16string caseFoldedCanonical(std::u16string_view text);

// The part of caseFoldedCanonical(text) that every text beginning with `text`
// shares at its start: all of it but a trailing run of combining marks, which
// marks that follow may reorder. A head of an entry can equal `text` ignoring
// case only when the entry's folded canonical form begins with this part.
std::u16string_view stableCanonicalPrefix(std::u16string_view canonical);

// [SECTION] Case- and diacritic-insensitive "begins with" (suggestion filter)
//
// The text with its case folded, decomposed, and its non-spacing marks removed,
// so "Café" and "CAFE" fold alike. Letters that are not decomposable ("ø", "ł")
// keep their identity.
std::u16string foldedForSearch(std::u16string_view text);

// True when the folded text begins with the folded prefix; every text begins
// with the empty prefix.
bool beginsWithIgnoringCaseAndDiacritics(std::string_view text, std::string_view prefix);

// The entries, in their order, that begin with the prefix as above.
std::vector<std::string> entriesBeginningWith(const std::vector<std::string>& entries, std::string_view prefix);
// Their positions in `entries`, in order.
std::vector<std::uint32_t> positionsBeginningWith(const std::vector<std::string>& entries, std::string_view prefix);

// The same over a list folded once: entries that are not ASCII keep their
// folded forms (for the search, and for comparing ignoring case), so a text
// asked for at each keystroke folds only itself. The first units of every
// entry's folded forms are also kept side by side, so that a scan of a long
// list rarely reaches the entries' own texts.
class FoldedEntries {
 public:
  // Folds entries[kept...] and forgets what was folded beyond `kept`.
  void update(const std::vector<std::string>& entries, std::size_t kept);
  std::vector<std::uint32_t> positionsBeginningWith(const std::vector<std::string>& entries,
                                                    std::string_view prefix) const;
  std::vector<std::string> entriesBeginningWith(const std::vector<std::string>& entries, std::string_view prefix) const;
  // False when no head of `entry`, the entry at `index`, can equal, ignoring
  // case, a text whose stableCanonicalPrefix is `stable`; true when it may.
  bool mayBeginWith(std::size_t index, std::string_view entry, std::u16string_view stable) const;
  // The first index from `from` on for which mayBeginWith may be true, or
  // entries.size(); `entries` must be the list last folded.
  std::size_t nextThatMayBeginWith(const std::vector<std::string>& entries, std::size_t from,
                                   std::u16string_view stable) const;
  std::size_t size() const { return form_.size(); }

 private:
  // The first units of one folded form of each entry, zero-padded, and how
  // many of them the form has.
  struct Heads {
    std::vector<std::uint64_t> units;
    std::vector<std::uint8_t> lengths;
    void resize(std::size_t size);
    void reserve(std::size_t size);
    void push(std::u16string_view form);
  };

  // Per entry: where its folded forms are kept, or Ascii (an ASCII entry is
  // its own folded forms, lower-cased). Only the other entries keep forms.
  static constexpr std::uint32_t Ascii = UINT32_MAX;
  std::vector<std::uint32_t> form_;
  std::vector<std::u16string> folded_;     // foldedForSearch
  std::vector<std::u16string> canonical_;  // caseFoldedCanonical
  Heads foldedHeads_, canonicalHeads_;
};

// [SECTION] Localized case-insensitive order (suggestion lists)
//
// The collation of the current locale at secondary strength: case is ignored,
// accents count. Texts that collate equal ("gas" and "Gas") are ordered by
// their code points, so the order never depends on the order of the input.
// Ill-formed UTF-8 collates as U+FFFD.
std::strong_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// Sorts in that order; made for long lists (one collation key per name).
void sortLocalizedCaseInsensitive(std::vector<std::string>& names);

// [SECTION] Composition
//
// Replaces each "%@" of the format, in order, by the next argument ("" when the
// arguments run out); "%%" writes "%". Nothing else in the format is special,
// and nothing in an argument is ever interpreted.
std::string stringWithFormat(std::string_view format, std::initializer_list<std::string_view> arguments);

// A sub-category as the lists write it: its own name, " - ", its parent's name.
inline constexpr std::string_view ChildAndParentNameFormat = "%@ - %@";
std::string childAndParentName(std::string_view child, std::string_view parent);

// [SECTION] Names
//
// A text of nothing but white space (the Unicode White_Space property:
// blanks, tabs, line breaks, U+00A0, U+3000, ...) names nothing; "" is blank
// too. A name with white space around it ("  Lunch ") is not blank.
// Ill-formed UTF-8 is not white space.
bool isBlankName(std::string_view utf8);

}  // namespace lq
