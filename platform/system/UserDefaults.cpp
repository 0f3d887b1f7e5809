// Implements the read-only shared defaults suite over its JSON file.
#include "platform/system/UserDefaults.h"

#include <nlohmann/json.hpp>

#include "platform/system/SmallFile.h"
#include "platform/system/XdgDirectories.h"

namespace lq {

UserDefaults::UserDefaults(std::string suiteName) : suiteName_(std::move(suiteName)) {}

std::optional<std::filesystem::path> UserDefaults::fileForSuite(std::string_view suiteName) {
  // The suite name becomes one directory name; anything that could leave the
  // config directory or name it itself is refused.
  if (suiteName.empty() || suiteName == "." || suiteName == ".." || suiteName.find('/') != std::string_view::npos ||
      suiteName.find('\0') != std::string_view::npos)
    return std::nullopt;
  auto configHome = xdgConfigHome();
  if (!configHome) return std::nullopt;
  return *configHome / std::filesystem::path(std::string(suiteName)) / "defaults.json";
}

bool UserDefaults::boolInDocument(std::string_view text, std::string_view key) {
  auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return false;  // also the discarded value of malformed text
  auto member = document.find(std::string(key));
  if (member == document.end() || !member->is_boolean()) return false;
  return member->get<bool>();
}

bool UserDefaults::boolForKey(std::string_view key) const {
  auto file = fileForSuite(suiteName_);
  if (!file) return false;
  auto read = detail::readSmallRegularFile(AT_FDCWD, file->c_str(), MaximumFileSize);
  if (read.status != detail::SmallFileStatus::Read) return false;
  return boolInDocument(read.text, key);
}

}  // namespace lq
