// Inline completion of the suggestion cell, and the touch bar candidates of the suggestion combo box.
#include <gtest/gtest.h>

#include <algorithm>

#include "lq/Identifiers.h"
#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"
#include "tests/support/WidgetTestSupport.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/entry/LQMacComboBoxCell.h"

namespace lq {
namespace {

using test::WidgetTest;

// ---- The cell on its own ----------------------------------------------------------

struct CompletionCase {
  const char* name;
  std::vector<std::string> list;
  std::optional<std::string> typed;
  std::optional<std::string> answer;
  bool flagSet;
  std::string boxText;  // the box's text afterwards (it starts as the typed text)
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CompletionCase& c, std::ostream* out) { *out << c.name; }

class CompletionCellTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CompletionCellTest, CompletesWithTheFirstEntryIgnoringCaseOnly) {
  const CompletionCase& c = GetParam();
  ComboBox box;
  box.setCell(std::make_unique<LQMacComboBoxCell>());
  box.addItemsWithObjectValues(c.list);
  box.setStringValue(c.typed.value_or(""));
  auto* cell = dynamic_cast<LQMacComboBoxCell*>(box.comboCell());
  ASSERT_NE(cell, nullptr);

  EXPECT_EQ(cell->completedString(c.typed), c.answer);
  EXPECT_EQ(cell->autoCompletionAppliedLastChange(), c.flagSet);
  EXPECT_EQ(box.stringValue(), c.boxText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionCellTest,
    ::testing::Values(
        CompletionCase{"FirstEntryWins", {"Gas", "Groceries"}, "g", "gas", true, "g"},
        CompletionCase{"TypedPartKeepsItsCase", {"Groceries"}, "GRO", "GROceries", true, "GRO"},
        CompletionCase{"FullLengthTakesTheEntrysCase", {"Groceries"}, "groceries", "Groceries", false, "Groceries"},
        CompletionCase{"WholeTypedTextIsCompared", {"Groceries"}, "grocery", std::nullopt, false, "grocery"},
        CompletionCase{"AccentsCount", {"Café"}, "cafe", std::nullopt, false, "cafe"},
        CompletionCase{"EmptyTextTakesTheFirstEntry", {"Gas", "Groceries"}, "", "Gas", true, ""},
        CompletionCase{"EmptyListNeverCompletes", {}, "g", std::nullopt, false, "g"},
        CompletionCase{"NoTextNoCompletion", {"Gas"}, std::nullopt, std::nullopt, false, ""},
        // "é" as one unit matches "e" + combining acute (two units): the shorter entry is answered as it is.
        CompletionCase{"CanonicallyEqualShorterEntry", {"Caf\u00e9"}, "cafe\u0301", "Caf\u00e9", false, "cafe\u0301"},
        // Lengths are UTF-16 units: the astral letter counts two.
        CompletionCase{"Utf16Units", {"\U0001D400bc"}, "\U0001D400", "\U0001D400bc", true, "\U0001D400"}),
    [](const auto& info) { return std::string(info.param.name); });

// ASCII typed text is matched without ICU where it can be, and other text is
// compared only with entries whose folded form begins as its own: the first
// entry found must be the one the canonical comparison of UTF-16 heads finds,
// and the candidates those of folding every entry afresh.
TEST(CompletionCell, FindsTheSameEntriesAsFoldingEveryEntryAtEachKeystroke) {
  const std::vector<std::vector<std::string>> lists = {
      {"Gas", "Groceries", "GRILL"},
      {"\u212Alvin", "kilo", "Kelvin"},
      {"kilo", "\u212Alvin"},
      {"Stra\u00DFe", "Strasse", "ss"},
      {"\u00DF", "ss", "s"},
      {"Cafe\u0301", "Caf\u00E9", "cafe"},
      {"\u0130zmir", "Istanbul", "\u0131rmak", "irmak"},
      {"", "a", "Ab"},
      {"\xFF"
       "bad",
       "b"},
      // Lists that are not ASCII are keyed once per change; the key must never hide a match.
      {"\u03A9\u03BC\u03AD\u03B3\u03B1", "\u03C9\u03BC\u03B5\u03B3\u03B1", "\u0386\u03BB\u03C6\u03B1",
       "\u03B1\u03BB\u03C6\u03B1", "\u03A3\u039F\u03A6\u0399\u0391"},
      {"\u00C4rger", "Aerger", "a\u0308rger", "\u00E4"},
      {"\u0301abc", "\u00E1bc", "\u0F73x", "\u1E9E"},
      // Marks that canonical order moves: a head may end inside them.
      {"A\u0301\u0323x", "\u1EA0\u0301", "a\u0323"},
      // The first four units of each folded form are compared apart from the
      // rest: texts that agree up to there and differ after, or that end there.
      {"Stra\u00DFenbahn", "Strassenbahn", "Strasse", "Stra\u00DF", "strasser", "Str\u00E4\u00DFchen", "Str"},
      {"abcd", "abc", "abcde", "ABCDX", "abcdy"},
      {"\u03A9\u03BC\u03AD\u03B3\u03B1\u03C2", "\u03A9\u03BC\u03AD\u03B3", "\u03C9\u03BC\u03B5\u03B3\u03B1"},
  };
  const char* typedTexts[] = {"",
                              "g",
                              "GR",
                              "k",
                              "K",
                              "kel",
                              "s",
                              "ss",
                              "S",
                              "stra",
                              "STRASSE",
                              "\u00DF",
                              "cafe",
                              "Caf",
                              "caf\u00E9",
                              "cafe\u0301",
                              "i",
                              "I",
                              "\u0130",
                              "\u0131rmak",
                              "a",
                              "ab",
                              "abc",
                              "b",
                              "\u03C9",
                              "\u03A9\u039C",
                              "\u03AC",
                              "\u03B1\u0301",
                              "\u03C3\u03BF\u03C6",
                              "\u00E4",
                              "A\u0308",
                              "\u0301",
                              "\u0F71\u0F72",
                              "\u00C1",
                              "a\u0301",
                              "a\u0323\u0301",
                              "\u1EA1",
                              "\u212A",
                              "abcd",
                              "abcde",
                              "ABCDY",
                              "abcdex",
                              "strass",
                              "stra\u00DFe",
                              "STRASSENB",
                              "Str\u00E4",
                              "str\u00E4ssch",
                              "\u03C9\u03BC\u03AD\u03B3",
                              "\u03C9\u03BC\u03AD\u03B3\u03B1",
                              "\u03A9\u039C\u0395\u0393\u0391\u03A3"};
  auto reference = [](const std::vector<std::string>& list, const std::string& typed) -> std::optional<std::string> {
    const std::u16string text = toUtf16(typed);
    for (const std::string& value : list) {
      const std::u16string entry = toUtf16(value);
      if (equalsIgnoringCase(std::u16string_view(entry).substr(0, std::min(entry.size(), text.size())), text))
        return toUtf8(entry);
    }
    return std::nullopt;
  };
  for (const auto& list : lists) {
    for (const char* typed : typedTexts) {
      ComboBox box;
      box.setCell(std::make_unique<LQMacComboBoxCell>());
      // Filled as the form fills it: emptied, then added to in parts.
      box.addItemsWithObjectValues({"stale"});
      box.removeAllItems();
      box.addItemsWithObjectValues({list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2)});
      box.addItemsWithObjectValues({list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2), list.end()});
      auto* cell = dynamic_cast<LQMacComboBoxCell*>(box.comboCell());
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->foldedEntries().entriesBeginningWith(box.objectValues(), typed),
                entriesBeginningWith(list, typed))
          << list.front() << " / " << typed;
      const std::optional<std::string> found = reference(list, typed);
      std::optional<std::string> expected;
      if (found) {
        const std::u16string entry = toUtf16(*found), text = toUtf16(typed);
        expected = entry.size() > text.size() ? toUtf8(text + entry.substr(text.size())) : *found;
      }
      EXPECT_EQ(cell->completedString(std::string(typed)), expected) << list.front() << " / " << typed;
    }
  }
}

// ---- The combo box in the widget ----------------------------------------------------------

class CandidatesTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    startWidget();
    open();
  }
  // The description box with the given list, focused for the second time: the
  // touch bar makes its item only once the first focus has been given.
  LQMacAddComboBox* focusedBox(const std::vector<std::string>& list, bool completes = true) {
    auto* box = control<LQMacAddComboBox>("descriptionComboBox");
    box->removeAllItems();
    box->addItemsWithObjectValues(list);
    box->setCompletes(completes);
    EXPECT_TRUE(host().focus("descriptionComboBox").ok());
    EXPECT_TRUE(host().focus("sourceAmountTextField").ok());
    EXPECT_TRUE(host().focus("descriptionComboBox").ok());
    return box;
  }
  std::vector<std::string> candidates(LQMacAddComboBox* box) {
    return box->candidateItem() ? box->candidateItem()->candidates().toVector() : std::vector<std::string>{"<no item>"};
  }
};

TEST_F(CandidatesTest, TheBarOffersOneCandidateItemThatDoesNotCollapse) {
  auto* box = focusedBox({"Gas"});
  TouchBar* bar = host().window().currentTouchBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->defaultItemIdentifiers(),
            (std::vector<std::string>{SuggestionCandidateItemIdentifier, TouchBarItemIdentifierOtherItemsProxy}));
  CandidateListTouchBarItem* item = box->candidateItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->identifier(), SuggestionCandidateItemIdentifier);
  EXPECT_FALSE(item->allowsTextInputContextCandidates());
  EXPECT_FALSE(item->isCollapsed());
  EXPECT_FALSE(item->allowsCollapsing());
}

TEST_F(CandidatesTest, FocusingAnEmptyBoxPrimesItThroughTheFieldEditorAndLeavesItEmpty) {
  auto* box = focusedBox({"Gas", "Groceries"});
  EXPECT_EQ(box->stringValue(), "");
  EXPECT_EQ(api().descriptionValue(), "");
  // The priming edits refreshed the candidates: an empty text offers every entry.
  EXPECT_EQ(candidates(box), (std::vector<std::string>{"Gas", "Groceries"}));

  // A box that holds text is left alone.
  ASSERT_TRUE(host().focus("sourceAmountTextField").ok());
  box->setStringValue("Lunch");
  ASSERT_TRUE(host().focus("descriptionComboBox").ok());
  EXPECT_EQ(box->stringValue(), "Lunch");
}

TEST_F(CandidatesTest, FilterIgnoresCaseAndDiacriticsAndKeepsListOrder) {
  auto* box = focusedBox({"Gas", "Groceries", "GRILL", "Café"}, /*completes=*/false);
  ASSERT_TRUE(host().type("gr").ok());
  EXPECT_EQ(candidates(box), (std::vector<std::string>{"Groceries", "GRILL"}));
  EXPECT_EQ(box->candidateItem()->selectedRange(), (TextRange{2, 0}));
  ASSERT_TRUE(host().press(Key::Backspace).ok());
  ASSERT_TRUE(host().press(Key::Backspace).ok());
  ASSERT_TRUE(host().type("cafe").ok());
  EXPECT_EQ(candidates(box), (std::vector<std::string>{"Café"}));
}

// The candidates are positions in the box's list; a list put in the box
// afterwards must not change candidates handed out before.
TEST_F(CandidatesTest, CandidatesKeepTheirTextsWhenTheListChanges) {
  auto* box = focusedBox({"Gas", "Groceries", "GRILL", "Café"}, /*completes=*/false);
  ASSERT_TRUE(host().type("gr").ok());
  const CandidateList before = box->candidateItem()->candidates();
  const auto first = box->comboCell()->sharedObjectValues();
  const std::vector<std::string> other = {"Apples", "Bread"};
  box->removeAllItems();
  box->addItemsWithObjectValues(other);
  EXPECT_EQ(*first, (std::vector<std::string>{"Gas", "Groceries", "GRILL", "Café"}));
  EXPECT_EQ(before, (std::vector<std::string>{"Groceries", "GRILL"}));

  ASSERT_TRUE(host().type("a").ok());
  EXPECT_EQ(candidates(box), std::vector<std::string>{});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host().press(Key::Backspace).ok());
  ASSERT_TRUE(host().type("b").ok());
  EXPECT_EQ(candidates(box), std::vector<std::string>{"Bread"});
  // Adding to a list someone holds leaves theirs as it was.
  const auto held = box->comboCell()->sharedObjectValues();
  box->addItemsWithObjectValues({"Bagels"});
  EXPECT_EQ(*held, other);
  EXPECT_EQ(box->numberOfItems(), 3);
}

TEST_F(CandidatesTest, RefreshIsSkippedOnceRightAfterAnInlineCompletion) {
  auto* box = focusedBox({"Gas", "Groceries", "GRILL"});
  ASSERT_TRUE(host().type("g").ok());  // completes to "gas": the refresh only clears the flag
  EXPECT_EQ(box->stringValue(), "gas");
  EXPECT_EQ(candidates(box), (std::vector<std::string>{"Gas", "Groceries", "GRILL"}));
  auto* cell = dynamic_cast<LQMacComboBoxCell*>(box->comboCell());
  EXPECT_FALSE(cell->autoCompletionAppliedLastChange());
  ASSERT_TRUE(host().press(Key::Delete).ok());  // removes the completed tail
  EXPECT_EQ(box->stringValue(), "g");
  box->setCompletes(false);
  ASSERT_TRUE(host().type("r").ok());  // the next refresh filters again
  EXPECT_EQ(candidates(box), (std::vector<std::string>{"Groceries", "GRILL"}));
}

TEST_F(CandidatesTest, TappingACandidateReplacesTheTextWithCaretAtItsEnd) {
  auto* box = focusedBox({"Gas", "Groceries", "GRILL"}, /*completes=*/false);
  ASSERT_TRUE(host().type("gr").ok());
  ASSERT_TRUE(host().tapCandidate(1).ok());
  EXPECT_EQ(box->stringValue(), "GRILL");
  EXPECT_EQ(host().window().fieldEditor().string(), "GRILL");
  EXPECT_EQ(host().window().fieldEditor().selectedRange(), (TextRange{5, 0}));
  // Reported like typing, so the form has it.
  EXPECT_EQ(api().descriptionValue(), "GRILL");

  ASSERT_TRUE(host().tapCandidate(NotFound).ok());
  EXPECT_EQ(box->stringValue(), "GRILL");
}

TEST_F(CandidatesTest, BeforeTheBarHasMadeItsItemARefreshDoesNothing) {
  auto* box = control<LQMacAddComboBox>("payeeComboBox");
  EXPECT_EQ(box->candidateItem(), nullptr);
  // The first focus primes the box before the bar asks for its item.
  ASSERT_TRUE(host().focus("payeeComboBox").ok());
  ASSERT_NE(box->candidateItem(), nullptr);
  EXPECT_EQ(box->candidateItem()->candidates(), std::vector<std::string>{});
}

}  // namespace
}  // namespace lq
