// Finding a bundle's directory and reading its description (Info.json).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lq {

// The bundle's directory under the first of Bundle::resourceRoots() that
// holds it ($LQ_RESOURCE_DIR, the installation's or the build's share/lqtoday).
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
