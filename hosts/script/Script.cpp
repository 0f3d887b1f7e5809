// The script interpreter: parsing a line into a command and its arguments, and running it on the host.
#include "hosts/script/Script.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/common/ExtensionHost.h"
#include "hosts/common/StateDump.h"

namespace lq {

namespace {

// Turns each script line into one action on the ExtensionHost, or into output on the given stream.
// A line is read by taking words off the front of a string_view that the helpers shorten, so
// arguments must be read in the order they are written. Bad syntax and refused actions alike are
// thrown as LineError. The loop at the end catches that, stops the script and reports the message
// with its line number.
struct LineError {
  std::string message;
};

// The result is a view into the caller's text, not a copy. A carriage return is dropped at the end
// only, so scripts with CRLF line endings read the same.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Reads the next word, or a quoted JSON string; advances `rest`.
std::optional<std::string> nextWord(std::string_view& rest) {
  rest = trim(rest);
  if (rest.empty()) return std::nullopt;
  if (rest.front() == '"') {
    // A backslash skips two characters, so an escaped quote does not end the text: in "a\"b" the
    // scan goes 1, 2, 4, 5 and stops at the last quote. A backslash at the very end can carry it
    // past the size, hence the >= below.
    std::size_t end = 1;
    while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
    if (end >= rest.size()) throw LineError{"unterminated quoted text"};
    // With exceptions switched off, a bad escape comes back as a discarded value; a JSON exception
    // would pass the handler in runScript, which catches LineError only.
    auto parsed = nlohmann::json::parse(rest.substr(0, end + 1), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_string()) throw LineError{"bad escape in quoted text"};
    rest.remove_prefix(end + 1);
    return parsed.get<std::string>();
  }
  std::size_t end = rest.find_first_of(" \t");
  std::string word(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return word;
}

// A quoted empty string counts as a word here; only a line with nothing left is "missing".
std::string requireWord(std::string_view& rest, const char* what) {
  std::optional<std::string> word = nextWord(rest);
  if (!word) throw LineError{std::string("missing ") + what};
  return *word;
}

// The rest of the line as one text: a quoted JSON string, or the raw text trimmed.
std::string restText(std::string_view rest, const char* what, bool allowEmpty = false) {
  rest = trim(rest);
  if (!rest.empty() && rest.front() == '"') {
    // Dereferencing needs no test: the text starts with a quote, so nextWord either returns a
    // string or throws.
    std::string text = *nextWord(rest);
    if (!trim(rest).empty()) throw LineError{"unexpected text after the quoted " + std::string(what)};
    return text;
  }
  // Only raw emptiness is refused; a quoted "" has already returned above, so an empty text can
  // still be given on purpose.
  if (rest.empty() && !allowEmpty) throw LineError{std::string("missing ") + what};
  return std::string(rest);
}

void requireEnd(std::string_view rest) {
  if (!trim(rest).empty()) throw LineError{"unexpected '" + std::string(trim(rest)) + "'"};
}

std::int64_t integer(const std::string& word, const char* what) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops at the first character it cannot use without calling it an error, so "12x" is
  // caught by the end pointer. Overflow and words without a number set the error.
  if (error != std::errc() || end != word.data() + word.size())
    throw LineError{std::string("expected ") + what + ", not '" + word + "'"};
  return value;
}

void check(const Outcome& outcome) {
  if (!outcome.ok()) throw LineError{outcome.error};
}

void runLine(std::string_view line, std::ostream& out, ExtensionHost& host, const ScriptOptions& options) {
  std::string_view rest = line;
  std::string command = requireWord(rest, "command");
  if (command == "open") {
    requireEnd(rest);
    check(host.click("addNewTransactionButton"));
  } else if (command == "click") {
    std::string name = requireWord(rest, "control name");
    requireEnd(rest);
    check(host.click(name));
  } else if (command == "focus") {
    std::string name = requireWord(rest, "control name");
    requireEnd(rest);
    check(host.focus(name));
  } else if (command == "type") {
    check(host.type(restText(rest, "text")));
  } else if (command == "paste") {
    check(host.paste(restText(rest, "text")));
  } else if (command == "key") {
    // All names are read before the first press, so an unknown key leaves none pressed. A press
    // the host refuses still leaves the earlier ones done.
    std::vector<Key> keys;
    while (std::optional<std::string> word = nextWord(rest)) {
      std::optional<Key> key = keyFromName(*word);
      if (!key) throw LineError{"unknown key '" + *word + "'"};
      keys.push_back(*key);
    }
    if (keys.empty()) throw LineError{"missing key name"};
    for (Key key : keys) check(host.press(key));
  } else if (command == "segment") {
    std::string name = requireWord(rest, "control name");
    std::int64_t index = integer(requireWord(rest, "segment index"), "a segment index");
    requireEnd(rest);
    check(host.chooseSegment(name, index));
  } else if (command == "popup") {
    std::string name = requireWord(rest, "control name");
    check(host.choosePopUpItem(name, restText(rest, "item title")));
  } else if (command == "open-list") {
    std::string name = requireWord(rest, "control name");
    requireEnd(rest);
    check(host.openList(name));
  } else if (command == "close-list") {
    std::string name = requireWord(rest, "control name");
    requireEnd(rest);
    check(host.closeList(name));
  } else if (command == "choose") {
    // Read in its own statement because the order in which call arguments are evaluated is not
    // fixed, and the entry is whatever follows the name.
    std::string name = requireWord(rest, "control name");
    check(host.chooseListEntry(name, restText(rest, "entry")));
  } else if (command == "candidate") {
    std::string which = requireWord(rest, "candidate index or \"dismiss\"");
    requireEnd(rest);
    check(host.tapCandidate(which == "dismiss" ? NotFound : integer(which, "a candidate index")));
  } else if (command == "date") {
    std::string name = requireWord(rest, "control name");
    std::string text = requireWord(rest, "date");
    requireEnd(rest);
    IsoDateReading reading = parseIsoDate(text);
    if (!reading.date) throw LineError{reading.problem};
    check(host.pickDate(name, *reading.date));
  } else if (command == "undo") {
    requireEnd(rest);
    check(host.performStatusOffer(StatusModel::Offer::Undo));
  } else if (command == "restore") {
    requireEnd(rest);
    check(host.performStatusOffer(StatusModel::Offer::Restore));
  } else if (command == "as-last-time") {
    requireEnd(rest);
    check(host.takeLastTimeOffer());
  } else if (command == "elapse") {
    std::int64_t seconds = integer(requireWord(rest, "seconds"), "whole seconds");
    requireEnd(rest);
    // The integer reader accepts a minus sign, so "-5" gets this far.
    if (seconds < 0) throw LineError{"time runs forward only"};
    host.status().advance(std::chrono::seconds(seconds));
  } else if (command == "appear") {
    requireEnd(rest);
    host.show();
  } else if (command == "wait") {
    requireEnd(rest);
    if (!host.waitUntilIdle()) throw LineError{"queued work did not finish within 30 seconds"};
  } else if (command == "dump") {
    requireEnd(rest);
    out << host.stateJSON(options.pretty) << '\n';
  } else if (command == "echo") {
    out << restText(rest, "text", true) << '\n';
  } else {
    throw LineError{"unknown command '" + command + "'"};
  }
}

}  // namespace

ScriptResult runScript(std::istream& input, std::ostream& out, ExtensionHost& host, const ScriptOptions& options) {
  std::string line;
  std::int64_t number = 0;
  // The stop question comes before the read, so no further line is consumed once it answers true.
  // An unset function is not called.
  while ((!options.shouldStop || !options.shouldStop()) && std::getline(input, line)) {
    // Blank and comment lines count too, so the reported number matches the script's own lines.
    ++number;
    std::string_view text = trim(line);
    // A # starts a comment only as the first non-blank character; later in a line it is ordinary
    // text.
    if (text.empty() || text.front() == '#') continue;
    try {
      runLine(text, out, host, options);
    } catch (const LineError& error) {
      // Flushed before the wait, so earlier output is not held back while queued work finishes.
      out.flush();
      (void)host.waitUntilIdle();  // the lines before the bad one stay done
      return ScriptResult{false, number, error.message};
    }
    out.flush();
  }
  // A timeout here is reported against the last line read, or 0 when there was none.
  if (!host.waitUntilIdle()) return ScriptResult{false, number, "queued work did not finish within 30 seconds"};
  return ScriptResult{true, number, ""};
}

}  // namespace lq
