// Finding a bundle's directory and reading its description (Info.json).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lq {

// The resource root: $LQ_RESOURCE_DIR, then <executable's dir>/../share/lqtoday,
// then the build's and the install's resource directories; the first that
// holds the bundle wins.
std::optional<std::filesystem::path> findBundleDirectory(const std::string& identifier);

struct BundleInfo {
  std::filesystem::path directory;
  std::string identifier;
  std::string displayName;
  std::string principalClass;
  std::string layoutFile;  // relative to the bundle directory
};

struct BundleInfoResult {
  std::optional<BundleInfo> info;
  std::string error;
};

// Reads <directory>/Info.json. Keys: BundleIdentifier, BundleDisplayName,
// PrincipalClass, LayoutFile; the last three are required.
BundleInfoResult readBundleInfo(const std::filesystem::path& directory);

}  // namespace lq
