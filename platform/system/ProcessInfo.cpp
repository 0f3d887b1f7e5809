// Implements the operating system version from uname, the environment or a test override.
#include "platform/system/ProcessInfo.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace lq {
namespace {

// Reads a run of 1 to 9 digits at `position`, advancing it; nothing otherwise.
std::optional<int> readNumber(std::string_view text, std::size_t& position) {
  // The position moves even when the result is nothing because of too many digits; parseVersion
  // relies on that to tell this case from no digits at all.
  std::size_t start = position;
  int value = 0;
  while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
    // Tested before the tenth digit is added, so value never exceeds 999999999.
    if (position - start == 9) return std::nullopt;  // would not fit an int on every platform
    value = value * 10 + (text[position] - '0');
    ++position;
  }
  if (position == start) return std::nullopt;
  return value;
}

bool atDot(std::string_view text, std::size_t position) { return position < text.size() && text[position] == '.'; }

}  // namespace

ProcessInfo& ProcessInfo::processInfo() {
  static ProcessInfo shared;
  return shared;
}

std::optional<OperatingSystemVersion> ProcessInfo::parseVersion(std::string_view text) {
  std::size_t position = 0;
  OperatingSystemVersion version;
  auto major = readNumber(text, position);
  if (!major || !atDot(text, position)) return std::nullopt;
  ++position;
  auto minor = readNumber(text, position);
  if (!minor) return std::nullopt;
  version.majorVersion = *major;
  version.minorVersion = *minor;
  if (atDot(text, position)) {
    ++position;
    std::size_t patchStart = position;
    auto patch = readNumber(text, position);
    // In "5.10.x" the position hasn't moved, so the patch is 0. In "5.10.1234567890" it has moved
    // by nine digits, so the whole text is rejected.
    if (!patch && position != patchStart) return std::nullopt;  // ten or more digits
    version.patchVersion = patch.value_or(0);
  }
  return version;
}

void ProcessInfo::setOperatingSystemVersionOverride(std::optional<std::string> versionText) {
  std::lock_guard lock(mutex_);
  override_ = std::move(versionText);
}

std::optional<OperatingSystemVersion> ProcessInfo::operatingSystemVersion() const {
  {
    std::lock_guard lock(mutex_);
    // A set override decides alone: if it doesn't parse, the answer is nothing, with no fall back
    // to the environment or kernel. Even an empty override counts as set, unlike an empty
    // variable.
    if (override_) return parseVersion(*override_);
  }
  if (const char* fromEnvironment = std::getenv("LQ_OS_VERSION"); fromEnvironment && fromEnvironment[0] != '\0')
    return parseVersion(fromEnvironment);
  utsname system{};
  if (uname(&system) != 0) return std::nullopt;
  // A release such as "6.1.0-13-amd64" gives 6, 1, 0.
  return parseVersion(system.release);
}

}  // namespace lq
