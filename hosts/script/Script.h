// The script language of the headless host: one person-like action per line
// (docs/script.md). Lines are read and run as they arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

namespace lq {

class ExtensionHost;

struct ScriptResult {
  bool ok = true;
  std::int64_t line = 0;  // the failing line, 1-based
  std::string message;
};

struct ScriptOptions {
  bool pretty = false;  // indent the JSON of dump
  // Asked before each line: true ends the script there, as its end would.
  std::function<bool()> shouldStop;
};

// Runs `input` line by line against `host`, writing dumps and echoes to `out`
// (flushed after each line). Stops at the first bad line. Either way it
// returns only when the work queued so far has run, so that a save the
// script made is not dropped because no `wait` followed it.
ScriptResult runScript(std::istream& input, std::ostream& out, ExtensionHost& host, const ScriptOptions& options = {});

}  // namespace lq
