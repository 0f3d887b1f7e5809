// What lq-store's commands answer, and how their answers reach a person or a
// script: exit codes, messages, tables and JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace lq::tool {

// The program's exit codes.
enum ExitCode : int { ExitSuccess = 0, ExitFailed = 1, ExitBadArguments = 2 };

// The answer of one command. On success `message` (when not empty) goes to
// standard output; otherwise to standard error, prefixed with the program name.
// `warnings` go to standard error either way, one line each with that prefix:
// what a person must know although the command did its work.
struct Outcome {
  int exitCode = ExitSuccess;
  std::string message;
  std::vector<std::string> warnings;

  static Outcome success(std::string message = {}) { return {ExitSuccess, std::move(message), {}}; }
  static Outcome failure(std::string message) { return {ExitFailed, std::move(message), {}}; }
  static Outcome badArguments(std::string message) { return {ExitBadArguments, std::move(message), {}}; }
  bool ok() const { return exitCode == ExitSuccess; }
};

// Prints the outcome where it belongs and answers its exit code.
int report(const Outcome& outcome);

// Text from the store made safe for a terminal line: control characters
// (C0, DEL, and C1 when they form valid UTF-8) are written as \n, \t or \xNN,
// and bytes that are not UTF-8 as \xNN, so a stored name can neither break a
// table's lines nor send escape sequences to the terminal.
std::string printable(std::string_view text);

// A table for people: a header row, then one row per record, columns padded
// to the widest cell (counted in code points). Cells are printed through
// printable().
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  void print(std::ostream& out) const;
};

}  // namespace lq::tool
