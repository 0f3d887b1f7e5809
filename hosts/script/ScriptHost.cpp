// The script host: start, then a script or one dump.
#include "hosts/script/ScriptHost.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "hosts/extension/ExtensionHost.h"
#include "hosts/script/Script.h"
#include "platform/ui/ClassRegistry.h"

namespace lq {

int runScriptHost(const WidgetCommandLine& line) {
  std::string error;
  std::unique_ptr<ExtensionHost> host = ExtensionHost::start(line.host, ClassRegistry::shared(), error);
  if (!host) {
    std::cerr << "lq-widget: " << error << '\n';
    return 1;
  }
  if (line.dumpOnly) {
    std::cout << host->stateJSON(line.pretty) << '\n';
    return 0;
  }

  std::ifstream file;
  std::istream* input = &std::cin;
  if (line.script != "-") {
    file.open(line.script);
    if (!file) {
      std::cerr << "lq-widget: cannot read " << line.script << '\n';
      return 1;
    }
    input = &file;
  }
  // A script has no status line to look at (dump shows it): a save that did
  // not reach the store, or an undo refused, is said on standard error at
  // once, and the exit status tells of a save afterwards.
  bool notSaved = false;
  host->status().setListener([&notSaved](const WidgetStatus& status) {
    if (status.kind == WidgetStatus::Kind::NotSaved) notSaved = true;
    if (status.kind == WidgetStatus::Kind::NotSaved || status.kind == WidgetStatus::Kind::NotUndone ||
        status.kind == WidgetStatus::Kind::NotKept)
      std::cerr << "lq-widget: " << status.text << std::endl;
  });
  ScriptOptions options;
  options.pretty = line.pretty;
  ScriptResult result = runScript(*input, std::cout, *host, options);
  if (!result.ok) {
    std::cerr << (line.script == "-" ? std::string("script") : line.script) << ":" << result.line << ": "
              << result.message << '\n';
    return 2;
  }
  return notSaved ? 3 : 0;
}

}  // namespace lq
