// Implements the look-up of the XDG base directories from the environment.
#include "platform/system/XdgDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lq {
namespace {

// Only a leading slash is accepted, so an empty value (first character '\0') and a relative one
// such as "cfg" both count as unset and send the caller to its fallback.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> homeDirectory() {
  if (auto home = absoluteFromEnvironment("HOME")) return home;
  // sysconf answers -1 when it has no fixed limit; cast to size_t that would be a huge allocation,
  // hence the 16384 fallback.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives result 0 with found null, so both are checked. The entry's
  // strings point into buffer, so pw_dir is copied into a path before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// An absolute variable wins before any home look-up, so it works even without a home. underHome
// must stay relative, because joining an absolute path would discard the home.
std::optional<std::filesystem::path> baseDirectory(const char* variable, const char* underHome) {
  if (auto explicitDirectory = absoluteFromEnvironment(variable)) return explicitDirectory;
  auto home = homeDirectory();
  if (!home) return std::nullopt;
  return *home / underHome;
}

}  // namespace

std::optional<std::filesystem::path> xdgConfigHome() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> xdgDataHome() { return baseDirectory("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> xdgStateHome() { return baseDirectory("XDG_STATE_HOME", ".local/state"); }

}  // namespace lq
