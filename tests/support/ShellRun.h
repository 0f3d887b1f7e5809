// Shell commands for the whole-process tests: a command's output, and the
// environment that points the programs at a test's own directories.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace lq::test {

// Runs `command` with sh, standard error joined to standard output, and answers both.
inline std::string runShell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// "NAME=value ..." for the store, defaults, outbox and resources under `dir`,
// in the C.UTF-8 locale, ready to stand before a command or after `export`.
inline std::string isolatedEnvironment(const std::filesystem::path& dir) {
  return "XDG_DATA_HOME=" + (dir / "data").string() + " XDG_CONFIG_HOME=" + (dir / "config").string() +
         " XDG_STATE_HOME=" + (dir / "state").string() +
         " LQ_RESOURCE_DIR=" LQ_BINARY_DIR "/share/lqtoday LC_ALL=C.UTF-8 ";
}

}  // namespace lq::test
