// Information about the running process and its system: here, the operating
// system's version.
#pragma once

#include <compare>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

struct OperatingSystemVersion {
  int majorVersion = 0;
  int minorVersion = 0;
  int patchVersion = 0;
  auto operator<=>(const OperatingSystemVersion&) const = default;
};

class ProcessInfo {
 public:
  static ProcessInfo& processInfo();

  // The system's version, read afresh at each call, from the first source
  // that is set: the override below, the environment variable LQ_OS_VERSION
  // (when non-empty), the running kernel's release (uname). Nothing when the
  // chosen text does not parse; callers then behave as on a current system.
  std::optional<OperatingSystemVersion> operatingSystemVersion() const;

  // For tests in this process: the text to read instead of the real version
  // (nothing restores the real one). Child processes take LQ_OS_VERSION.
  void setOperatingSystemVersionOverride(std::optional<std::string> versionText);

  // "MAJOR.MINOR[.PATCH]" at the start of the text, each a run of 1 to 9
  // digits; a missing patch is 0; whatever follows the numbers (a kernel's
  // "-amd64", a fourth number) is ignored. Anything else is nothing: "",
  // "10", "v10.11", " 10.11", "10.x".
  static std::optional<OperatingSystemVersion> parseVersion(std::string_view text);

 private:
  ProcessInfo() = default;
  mutable std::mutex mutex_;
  std::optional<std::string> override_;
};

}  // namespace lq
