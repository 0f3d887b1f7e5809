// Reads the words of `lq-widget add` into the fields of one transaction.
#include "hosts/script/EntryLine.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "hosts/common/DateShortcut.h"
#include "hosts/common/HostText.h"
#include "platform/base/Date.h"
#include "platform/text/StringMatching.h"

namespace lq {

namespace {

// A word of the line after the options: text, or the transfer marker.
struct Word {
  std::string text;
  bool arrow = false;  // ">"
};

std::string trimmedBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// "Checking>Savings" and "Checking > Savings" (one word, as the shell passes
// a quoted one) are three words, as "Checking" ">" "Savings" are.
std::vector<Word> splitArrows(const std::vector<std::string>& texts) {
  std::vector<Word> words;
  for (const std::string& text : texts) {
    std::string_view rest = text;
    for (std::size_t at = rest.find('>'); at != std::string_view::npos; at = rest.find('>')) {
      if (std::string before = trimmedBlanks(rest.substr(0, at)); !before.empty()) words.push_back({before});
      words.push_back({">", true});
      rest.remove_prefix(at + 1);
    }
    if (rest.size() != text.size()) {
      if (std::string after = trimmedBlanks(rest); !after.empty()) words.push_back({after});
    } else {
      words.push_back({text});
    }
  }
  return words;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the last word is meant as the date: a shortcut that names a day, or
// a word of the shape of one (a number, +N, -N, 2024-05-31) even when it names
// none, so that "31" in April is refused as a date rather than taken into the
// description.
bool looksLikeDate(const std::string& word) {
  if (allDigits(word)) return true;
  if ((word.front() == '+' || word.front() == '-') && allDigits(std::string_view(word).substr(1))) return true;
  if (word.size() == 10 && word[4] == '-' && word[7] == '-' && allDigits(std::string_view(word).substr(0, 4)) &&
      allDigits(std::string_view(word).substr(5, 2)) && allDigits(std::string_view(word).substr(8, 2)))
    return true;
  const Date now = currentDate();
  return dateForShortcut(word, now, now).has_value();
}

bool isMarker(const Word& word) { return word.arrow || word.text.starts_with('@') || word.text.starts_with('#'); }

EntryLineRefusal refuse(std::string reason) { return EntryLineRefusal{std::move(reason), false}; }
EntryLineRefusal badUsage(std::string reason) { return EntryLineRefusal{std::move(reason), true}; }

}  // namespace

ParsedEntryLine parseEntryLine(const std::vector<std::string>& arguments) {
  EntryLine line;
  std::vector<std::string> texts;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || !argument.starts_with("--")) {
      texts.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help") return EntryLineHelp{};
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (name == "--cleared" || name == "--pending") {
      if (equals != std::string::npos) return badUsage(hostText("%1 takes no value", {name}));
      const bool cleared = name == "--cleared";
      if (line.cleared && *line.cleared != cleared)
        return badUsage(hostText("--cleared and --pending do not go together"));
      line.cleared = cleared;
      continue;
    }
    std::optional<std::string>* option = name == "--account"    ? &line.account
                                         : name == "--category" ? &line.category
                                         : name == "--notes"    ? &line.notes
                                                                : nullptr;
    if (option == nullptr) return badUsage(hostText("unknown option '%1'", {name}));
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return badUsage(hostText("%1 needs a value", {name}));
    }
    if (option->has_value()) return badUsage(hostText("%1 is given twice", {name}));
    // An empty account or category names nothing; empty notes are no notes.
    if (option != &line.notes && isBlankName(value)) return badUsage(hostText("%1 needs a name", {name}));
    *option = std::move(value);
  }
  if (texts.empty()) return badUsage(hostText("add needs an amount"));

  // The amount: the first word, whole; a "+" in front makes it an income.
  line.amount = texts.front();
  if (line.amount.starts_with('+')) {
    line.income = true;
    line.amount.erase(0, 1);
  }
  if (line.amount.empty())
    return refuse(hostText("the first word is the amount, and \"%1\" has none", {texts.front()}));
  std::vector<Word> words = splitArrows(std::vector<std::string>(texts.begin() + 1, texts.end()));
  std::erase_if(words, [](const Word& word) { return word.text.empty(); });

  // FROM > TO: the words on either side of the one arrow.
  const auto arrows = std::count_if(words.begin(), words.end(), [](const Word& word) { return word.arrow; });
  if (arrows > 1) return refuse(hostText("a transfer has one '>', between the two accounts"));
  if (arrows == 1) {
    const auto at = static_cast<std::size_t>(
        std::find_if(words.begin(), words.end(), [](const Word& word) { return word.arrow; }) - words.begin());
    if (at == 0 || isMarker(words[at - 1]))
      return refuse(hostText("'>' needs the account the transfer comes from before it"));
    if (at + 1 >= words.size() || isMarker(words[at + 1]))
      return refuse(hostText("'>' needs the account the transfer goes to after it"));
    line.from = words[at - 1].text;
    line.to = words[at + 1].text;
    // The three words become the one marker.
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(at), words.begin() + static_cast<std::ptrdiff_t>(at) + 2);
    words[at - 1] = Word{">", true};
  }

  // A date last.
  if (!words.empty() && !isMarker(words.back()) && looksLikeDate(words.back().text)) {
    line.date = words.back().text;
    words.pop_back();
  }

  // The description up to the first marker, then only markers.
  std::vector<std::string> description;
  const Word* firstMarker = nullptr;
  for (const Word& word : words) {
    if (!isMarker(word)) {
      if (firstMarker != nullptr) {
        const std::string after = firstMarker->arrow ? *line.from + " > " + *line.to : firstMarker->text;
        return refuse(
            hostText("\"%1\" comes after %2: the description goes right after the amount, the markers after it",
                     {word.text, after}));
      }
      description.push_back(word.text);
      continue;
    }
    if (firstMarker == nullptr) firstMarker = &word;
    if (word.arrow) continue;
    const bool payee = word.text.front() == '@';
    std::optional<std::string>& field = payee ? line.payee : line.tag;
    std::string name = word.text.substr(1);
    if (isBlankName(name))
      return refuse(hostText(payee ? "\"%1\" names no payee" : "\"%1\" names no tag", {word.text}));
    if (field) {
      const std::string first = word.text.substr(0, 1) + *field;
      return refuse(hostText(payee ? "one payee only: \"%1\" and \"%2\"" : "one tag only: \"%1\" and \"%2\"",
                             {first, word.text}));
    }
    field = std::move(name);
  }
  for (const std::string& part : description) line.description += (line.description.empty() ? "" : " ") + part;

  if (line.transfer()) {
    // What the transfer form does not show cannot be given to it.
    if (line.income) return refuse(hostText("a transfer is no income: write its amount without '+'"));
    if (line.account) return refuse(hostText("--account and FROM > TO both name the account the money comes from"));
    if (line.payee) return refuse(hostText("a transfer has no payee"));
    if (line.tag) return refuse(hostText("a transfer has no tag"));
    if (line.category) return refuse(hostText("a transfer has no category"));
  }
  return line;
}

}  // namespace lq
