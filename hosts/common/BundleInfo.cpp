// Bundle look-up along the resource roots and the reading of Info.json.
#include "hosts/common/BundleInfo.h"

#include <nlohmann/json.hpp>

#include <fstream>

#include "platform/text/Bundle.h"

namespace lq {

// Locates a bundle by its identifier and turns its Info.json into a BundleInfo or a message naming
// the file. The first resource root with a regular file at bundles/ID/Info.json wins, so an
// earlier root hides the same bundle in a later one. File system errors go into ec, not into
// exceptions.
std::optional<std::filesystem::path> findBundleDirectory(const std::string& identifier) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& root : Bundle::resourceRoots()) {
    fs::path candidate = root / "bundles" / identifier;
    if (fs::is_regular_file(candidate / "Info.json", ec)) return fs::weakly_canonical(candidate, ec);
  }
  return std::nullopt;
}

BundleInfoResult readBundleInfo(const std::filesystem::path& directory) {
  std::ifstream in(directory / "Info.json");
  if (!in) return {std::nullopt, (directory / "Info.json").string() + ": cannot be read"};
  // With exceptions switched off, a syntax error gives a discarded value, which the next test
  // catches together with arrays and scalars.
  nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
  if (root.is_discarded() || !root.is_object())
    return {std::nullopt, (directory / "Info.json").string() + ": not a JSON object"};
  BundleInfo info;
  info.directory = directory;
  // A missing key and a non-string value both read as "", so a LayoutFile of 5 is reported below
  // as "no LayoutFile".
  auto text = [&](const char* key) {
    auto found = root.find(key);
    return found != root.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  info.identifier = text("BundleIdentifier");
  info.displayName = text("BundleDisplayName");
  info.principalClass = text("PrincipalClass");
  info.layoutFile = text("LayoutFile");
  for (const auto* key : {"BundleDisplayName", "PrincipalClass", "LayoutFile"}) {
    if (text(key).empty()) return {std::nullopt, (directory / "Info.json").string() + ": no " + key};
  }
  return {info, ""};
}

}  // namespace lq
