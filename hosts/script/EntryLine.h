// One transaction written on one command line, as `lq-widget add` reads it
// (docs/add.md): the amount first, then the description, the markers @payee,
// #tag and FROM > TO, and a date last. Only the words are read here; what they
// name (a list entry, an account, a day) is decided by the form they are
// typed into.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lq {

struct EntryLine {
  std::string amount;  // as typed, without the "+" that makes it an income
  bool income = false;
  std::string description;  // the words before the first marker, one blank apart; "" for none
  // Names as typed; each is completed against its list when it is entered.
  std::optional<std::string> payee;
  std::optional<std::string> tag;
  std::optional<std::string> category;
  std::optional<std::string> account;  // --account: an expense's or income's account
  std::optional<std::string> from;     // a transfer's accounts (both, or neither)
  std::optional<std::string> to;
  std::optional<std::string> date;  // the last word, when it has the shape of a date
  std::optional<std::string> notes;
  std::optional<bool> cleared;  // --cleared, --pending; else the form's default
  bool transfer() const { return from.has_value(); }
};

// What the words ask instead of an entry.
struct EntryLineHelp {};  // --help
struct EntryLineRefusal {
  std::string reason;
  bool usage = false;  // a malformed command line (exit 64) rather than an entry refused (exit 2)
};

using ParsedEntryLine = std::variant<EntryLine, EntryLineHelp, EntryLineRefusal>;

// Reads the arguments after "add". Options may stand anywhere before "--".
ParsedEntryLine parseEntryLine(const std::vector<std::string>& arguments);

}  // namespace lq
