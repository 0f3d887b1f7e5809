// Comparisons of names for completion, filtering and sorted suggestion lists,
// and the composition of a sub-category's list text.
#pragma once

#include <compare>
#include <initializer_list>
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

}  // namespace lq
