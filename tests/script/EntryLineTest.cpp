// The words of lq-widget add as the shell hands them over, read into the
// fields of one entry, or refused with the reason; what the names come to
// in the form is AddCommandTest's.
#include "hosts/script/EntryLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lq {
namespace {

// The fields that are set, "name=value" one blank apart, in a fixed order.
std::string described(const EntryLine& line) {
  // The amount is written even when empty, while every other field appears only when set, so
  // comparing the whole text also proves that no unexpected field was filled.
  std::string text = "amount=" + line.amount;
  // Testing the optional rather than its text keeps a field given as empty apart from one not
  // given: --notes with an empty value shows as "notes=", and without the option nothing is
  // written.
  auto add = [&](const char* name, const std::optional<std::string>& value) {
    if (value) text += std::string(" ") + name + "=" + *value;
  };
  // The plus sign ends up in this flag and not in the amount: "+5" reads as "amount=5 income",
  // whereas "-7" keeps its minus and sets no flag.
  if (line.income) text += " income";
  // The description is a plain string, so an empty one counts as absent here.
  if (!line.description.empty()) text += " description=" + line.description;
  // The order is that of these calls, not of the words typed: "#Work" before "@Shell" still prints
  // the payee first.
  add("payee", line.payee);
  add("tag", line.tag);
  add("category", line.category);
  add("account", line.account);
  // A transfer written with '>' fills these two and leaves account unset; --account alone does the
  // reverse.
  add("from", line.from);
  add("to", line.to);
  add("date", line.date);
  add("notes", line.notes);
  // Three states: unset prints nothing, true prints cleared and false prints pending.
  if (line.cleared) text += *line.cleared ? " cleared" : " pending";
  return text;
}

// What parsing gave: the fields, "help", "refused: …" or "usage: …".
std::string outcome(const std::vector<std::string>& words) {
  // Held in a local because get_if below returns a pointer into it, which must stay valid while
  // described reads the fields.
  ParsedEntryLine parsed = parseEntryLine(words);
  if (const auto* line = std::get_if<EntryLine>(&parsed)) return described(*line);
  if (std::holds_alternative<EntryLineHelp>(parsed)) return "help";
  // With the other two results ruled out, a refusal is what remains; std::get throws if the
  // variant holds anything else, which fails the test.
  const auto& refusal = std::get<EntryLineRefusal>(parsed);
  // The parentheses matter: '+' binds tighter than '?:', so without them a usage error would lose
  // its reason.
  return (refusal.usage ? "usage: " : "refused: ") + refusal.reason;
}

// Each row goes through outcome, so one string checks the kind of result and all the fields
// described prints. Position decides meaning: "yesterday" is a date as the last word but
// description text before "Bus", and a leading "-7" is an amount while a trailing "-2" is a date.
TEST(EntryLine, ReadsTheWordsIntoOneEntry) {
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  const Case cases[] = {
      {{"12.50", "Lunch", "@SuperMart", "yesterday"}, "amount=12.50 description=Lunch payee=SuperMart date=yesterday"},
      {{"+5", "Salary"}, "amount=5 income description=Salary"},
      {{"2*3+1", "Weekly", "shopping"}, "amount=2*3+1 description=Weekly shopping"},
      // The shell's quoting keeps a name with blanks in one word.
      {{"3", "Coffee", "@Corner Shop", "#Work trip"}, "amount=3 description=Coffee payee=Corner Shop tag=Work trip"},
      {{"3", "#Work", "@Shell"}, "amount=3 payee=Shell tag=Work"},
      // The arrow as a word of its own, glued to the names, or inside one quoted word.
      {{"100", "Checking", ">", "Savings"}, "amount=100 from=Checking to=Savings"},
      {{"100", "Checking>Savings"}, "amount=100 from=Checking to=Savings"},
      {{"100", "Rent", "share", "US Card > Dollar Cash", "-2"},
       "amount=100 description=Rent share from=US Card to=Dollar Cash date=-2"},
      {{"100", "Checking", ">Savings"}, "amount=100 from=Checking to=Savings"},
      // The last word is a date when it has the shape of one, even one that names no day.
      {{"4", "Train", "ticket", "2"}, "amount=4 description=Train ticket date=2"},
      {{"4", "Train ticket 2"}, "amount=4 description=Train ticket 2"},
      {{"4", "Bus", "2024-02-30"}, "amount=4 description=Bus date=2024-02-30"},
      {{"4", "Bus", "+3"}, "amount=4 description=Bus date=+3"},
      {{"4", "Bus", "Friday"}, "amount=4 description=Bus date=Friday"},
      {{"4", "Bus", "tomorrow"}, "amount=4 description=Bus tomorrow"},
      {{"4", "Bus", "-"}, "amount=4 description=Bus -"},
      {{"4", "yesterday", "Bus"}, "amount=4 description=yesterday Bus"},
      {{"7"}, "amount=7"},
      {{"-7", "Refund"}, "amount=-7 description=Refund"},
      // Options anywhere before "--", with their value apart or after "=".
      {{"--account", "Dollar", "7", "Taxi", "--notes=to the airport", "--pending"},
       "amount=7 description=Taxi account=Dollar notes=to the airport pending"},
      {{"7", "--category", "Fuel", "--cleared", "--", "--weird", "name"},
       "amount=7 description=--weird name category=Fuel cleared"},
      {{"7", "--notes", ""}, "amount=7 notes="},
      {{"7", "", "Taxi"}, "amount=7 description=Taxi"},
      {{"7", "--help"}, "help"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; the trace ends with each pass of the loop.
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(outcome(c.words), c.expected);
  }
}

// The prefix is part of what is checked: "usage" rows have a missing amount or a misused option,
// while "refused" rows have words or fields that are incomplete, misplaced or in conflict.
TEST(EntryLine, RefusesWhatDoesNotParseWithTheReason) {
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  // An option's value never stands in for the amount, so "--notes x" alone still lacks one. A
  // no-break space after '#' counts as blank, and "@Savings" after '>' is a marker, not an
  // account.
  const Case cases[] = {
      {{}, "usage: add needs an amount"},
      {{"--notes", "x"}, "usage: add needs an amount"},
      {{"5", "--frobnicate"}, "usage: unknown option '--frobnicate'"},
      {{"5", "--notes"}, "usage: --notes needs a value"},
      {{"5", "--account", " "}, "usage: --account needs a name"},
      {{"5", "--cleared", "--pending"}, "usage: --cleared and --pending do not go together"},
      {{"5", "--cleared=yes"}, "usage: --cleared takes no value"},
      {{"5", "--notes", "a", "--notes", "b"}, "usage: --notes is given twice"},
      {{"+", "Salary"}, "refused: the first word is the amount, and \"+\" has none"},
      {{"5", "Lunch", "@"}, "refused: \"@\" names no payee"},
      {{"5", "Lunch", "#\u00a0"}, "refused: \"#\u00a0\" names no tag"},
      {{"5", "@Shell", "@SuperMart"}, "refused: one payee only: \"@Shell\" and \"@SuperMart\""},
      {{"5", "#a", "#b"}, "refused: one tag only: \"#a\" and \"#b\""},
      {{"5", "Lunch", "@Shell", "extra"},
       "refused: \"extra\" comes after @Shell: the description goes right after the amount, the markers after it"},
      {{"5", "A", ">", "B", "note"},
       "refused: \"note\" comes after A > B: the description goes right after the amount, the markers after it"},
      {{"5", ">", "Savings"}, "refused: '>' needs the account the transfer comes from before it"},
      {{"5", "Checking", ">"}, "refused: '>' needs the account the transfer goes to after it"},
      {{"5", "Checking", ">", "@Savings"}, "refused: '>' needs the account the transfer goes to after it"},
      {{"5", "A>B>C"}, "refused: a transfer has one '>', between the two accounts"},
      {{"+5", "A", ">", "B"}, "refused: a transfer is no income: write its amount without '+'"},
      {{"5", "A", ">", "B", "--account", "C"},
       "refused: --account and FROM > TO both name the account the money comes from"},
      {{"5", "A", ">", "B", "@Shell"}, "refused: a transfer has no payee"},
      {{"5", "A", ">", "B", "#Work"}, "refused: a transfer has no tag"},
      {{"5", "A", ">", "B", "--category", "Fuel"}, "refused: a transfer has no category"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // The match is exact, so rewording a message in the parser means changing its row here; EXPECT
    // lets the remaining rows run after a mismatch.
    EXPECT_EQ(outcome(c.words), c.expected);
  }
}

}  // namespace
}  // namespace lq
