// Bundles: resource directories found by identifier, their Info.json values,
// and localized strings from their ICU resource-bundle tables.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

class Bundle {
 public:
  // The bundle directory `<resource root>/bundles/<identifier>/` of the first
  // resource root that holds it, the roots taken in the order of
  // resourceRoots(). Nothing for an unknown identifier or one that cannot be
  // a single directory name ("", ".", "..", or with "/"). A bundle once found
  // is kept for the life of the process (per $LQ_RESOURCE_DIR value).
  static std::optional<Bundle> bundleWithIdentifier(std::string_view identifier);

  // A bundle at an explicit directory (tests, tools); nothing when it is not a directory.
  static std::optional<Bundle> bundleAtPath(const std::filesystem::path& directory);

  // Where resources are looked for, in order: $LQ_RESOURCE_DIR, the program's
  // `../share/lqtoday` (`../../share/lqtoday` for one in `libexec/lqtoday`),
  // the build's and then the installation's share/lqtoday.
  static std::vector<std::filesystem::path> resourceRoots();

  const std::filesystem::path& bundlePath() const { return path_; }

  // A top-level value of Info.json; nothing when the key, the file, or a JSON
  // object at its top is missing. The file is read once, when the bundle is made.
  std::optional<nlohmann::json> infoValue(std::string_view key) const;
  std::optional<std::string> infoString(std::string_view key) const;

  // The text of `key` in the named table ("" for the default table,
  // "Localizable") for the current locale, falling back through the locale's
  // parents to the table's root (English). A key that no level holds gives
  // `value` when that is not empty, and the key itself otherwise. Never fails.
  std::string localizedString(std::string_view key, std::string_view value, std::string_view table) const;

  // The name of the default table.
  static constexpr std::string_view DefaultTable = "Localizable";

  // Keys are stored in a table with every byte outside letters, digits, blank
  // and !&'()*+,-.:;<=>?_ written as %XX, since ICU keys are limited to
  // invariant characters ("New Transaction…" -> "New Transaction%E2%80%A6").
  static std::string encodedKey(std::string_view key);

 private:
  explicit Bundle(std::filesystem::path path);
  std::filesystem::path path_;
  nlohmann::json info_;
};

}  // namespace lq
