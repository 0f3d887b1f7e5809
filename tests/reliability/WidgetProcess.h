// Whole widget processes as the reliability tests run them: a demo store in a
// temporary home, `lq-widget --script -` children fed a script, what they said
// and how they ended, and the files they left.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lq/Identifiers.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ShellRun.h"
#include "tests/support/TemporaryHome.h"

namespace lq::test {

// What a widget process said and how it ended.
struct WidgetRun {
  std::vector<std::string> out;
  std::string errors;
  std::optional<int> status;
  // The last dump's controller and status line.
  nlohmann::json dump() const {
    for (auto it = out.rbegin(); it != out.rend(); ++it)
      if (!it->empty() && it->front() == '{') return nlohmann::json::parse(*it, nullptr, false);
    return nlohmann::json();
  }
  std::string form(const char* key) const {
    auto d = dump();
    return d.is_object() ? d["controller"].value(key, std::string("<none>")) : "<no dump>";
  }
  int viewMode() const {
    auto d = dump();
    return d.is_object() ? d["controller"].value("viewMode", -1) : -1;
  }
};

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A temporary home with the demo store, in which widget processes run.
class WidgetProcessTest : public ::testing::Test {
 protected:
  explicit WidgetProcessTest(const std::string& prefix) : home_(prefix) {}
  void SetUp() override {
    ASSERT_NE(runShell(LQ_BINARY_DIR "/bin/lq-store demo").find("wrote the demo store"), std::string::npos);
  }
  std::filesystem::path store() const { return home_.root() / "data" / AppGroupSuiteName / "LQToday.sqlite"; }
  std::string sqlite(const std::string& statement) const {
    std::string out = runShell("sqlite3 -batch " + store().string() + " \"" + statement + "\"");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // A widget process that runs `script` to its end.
  static std::unique_ptr<ChildProcess> start(std::vector<std::string> prefix = {}) {
    prefix.insert(prefix.end(), {LQ_BINARY_DIR "/bin/lq-widget", "--script", "-"});
    return std::make_unique<ChildProcess>(prefix, ChildOptions{{}, ChildStream::Pipe, ChildStream::Pipe});
  }
  static WidgetRun finish(ChildProcess& child) {
    child.closeInput();
    WidgetRun run;
    while (auto line = child.readLine(std::chrono::seconds(60))) run.out.push_back(*line);
    while (auto line = child.readErrorLine(std::chrono::seconds(1))) run.errors += *line + "\n";
    run.status = child.wait(std::chrono::seconds(30));
    return run;
  }
  static WidgetRun widget(const std::string& script, std::vector<std::string> prefix = {}) {
    auto child = start(std::move(prefix));
    child->write(script);
    return finish(*child);
  }

  TemporaryHome home_;
  ScopedEnvironment resources_{"LQ_RESOURCE_DIR", LQ_BINARY_DIR "/share/lqtoday"};
  ScopedEnvironment locale_{"LC_ALL", "C.UTF-8"};
};

}  // namespace lq::test
