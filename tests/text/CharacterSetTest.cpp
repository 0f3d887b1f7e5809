// Character sets by category and characters, and the first-character search.
#include "platform/text/CharacterSet.h"

#include <gtest/gtest.h>

namespace lq {
namespace {

TEST(CharacterSet, DecimalDigitsOfEveryScript) {
  CharacterSet digits = CharacterSet::decimalDigits();
  // The last one lies beyond U+FFFF, so a set limited to 16-bit units would miss it.
  for (char32_t c : {U'0', U'9', U'\u0663', U'\u06F5', U'\u0967', U'\u0E52', U'\u07C0', U'\U0001D7CE'}) {
    EXPECT_TRUE(digits.contains(c)) << static_cast<unsigned>(c);
  }
  // A half, a Roman numeral, a superscript two and the ideographic zero have numeric values but
  // are not in the category of decimal digits. 0x110000 is one past the last code point and must
  // simply not be contained.
  for (char32_t c : {U'a', U'.', U'\u00BD', U'\u2163', U'\u00B2', U'\u3007', char32_t{0x110000}}) {
    EXPECT_FALSE(digits.contains(c)) << static_cast<unsigned>(c);
  }
  EXPECT_FALSE(CharacterSet::withGeneralCategory("NotACategory").has_value());
  EXPECT_TRUE(CharacterSet::withGeneralCategory("Lu")->contains(U'A'));
}

TEST(CharacterSet, AddingAndInverting) {
  // The argument is UTF-8: the two bytes of U+00D7 must be added as one character.
  CharacterSet set = CharacterSet::decimalDigits().addingCharacters("+\u00D7");
  CharacterSet outside = set.inverted();
  EXPECT_TRUE(set.contains(U'+'));
  EXPECT_TRUE(set.contains(U'\u00D7'));
  EXPECT_FALSE(outside.contains(U'+'));
  EXPECT_TRUE(outside.contains(U'-'));
  // Ill-formed UTF-8 is searched as U+FFFD, so the inverted set has to hold it for the search
  // below to stop there.
  EXPECT_TRUE(outside.contains(U'\uFFFD'));
  EXPECT_TRUE(CharacterSet().inverted().contains(U'x'));
  EXPECT_TRUE(CharacterSet::withCharacters("ab").adding(CharacterSet::withCharacters("c")).contains(U'c'));
}

TEST(CharacterSet, FindsTheFirstCharacterOfTheSet) {
  CharacterSet letters = *CharacterSet::withGeneralCategory("L");
  struct Case {
    const char16_t* utf16;
    const char* utf8;
    // Counted in UTF-16 units, while byte counts UTF-8 bytes. In the case with U+1D7CE, the "a"
    // follows 1 + 2 units but 1 + 4 bytes.
    std::optional<std::size_t> unit;
    std::optional<std::size_t> byte;
  };
  const Case cases[] = {
      {u"12a3", "12a3", 2, 2},
      {u"123", "123", std::nullopt, std::nullopt},
      {u"", "", std::nullopt, std::nullopt},
      {u"1\U0001D7CEa",
       "1\U0001D7CE"
       "a",
       3, 5},
      {u"\u0661\u0662x", "\u0661\u0662x", 2, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(letters.findFirstIn(std::u16string_view(c.utf16)), c.unit) << c.utf8;
    EXPECT_EQ(letters.findFirstIn(std::string_view(c.utf8)), c.byte) << c.utf8;
  }
  // Ill-formed UTF-8 is U+FFFD, and unpaired surrogates are themselves.
  CharacterSet digits = CharacterSet::decimalDigits();
  // The literal is split so that the "3" is not read as part of the hex escape. The bad byte
  // follows two digits, hence offset 2.
  EXPECT_EQ(digits.inverted().findFirstIn(std::string_view("12\xFF"
                                                           "3")),
            2u);
  EXPECT_EQ(digits.inverted().findFirstIn(std::u16string_view(u"12\xDC00")), 2u);
}

}  // namespace
}  // namespace lq
