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

bool UserDefaults::boolForKey(std::string_view key) const { return snapshot().boolForKey(key); }

UserDefaults::Snapshot UserDefaults::snapshot() const {
  Snapshot taken;
  auto file = fileForSuite(suiteName_);
  if (!file) return taken;
  auto read = detail::readSmallRegularFile(AT_FDCWD, file->c_str(), MaximumFileSize);
  if (read.status == detail::SmallFileStatus::Read) taken.text_ = std::move(read.text);
  return taken;
}

std::optional<std::string> UserDefaults::problemReading(std::string_view key) const {
  auto file = fileForSuite(suiteName_);
  if (!file)
    return "the defaults suite \"" + suiteName_ + "\" has no file (no home directory, or not a directory name)";
  auto read = detail::readSmallRegularFile(AT_FDCWD, file->c_str(), MaximumFileSize);
  if (read.status == detail::SmallFileStatus::Missing) return std::nullopt;
  const std::string every = "; every key reads false until it is repaired or removed";
  if (read.status != detail::SmallFileStatus::Read)
    return "the defaults file " + file->string() + " cannot be read (no permission, not a regular file, or over " +
           std::to_string(MaximumFileSize / 1024) + " KiB)" + every;
  auto document = nlohmann::json::parse(read.text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return "the defaults file " + file->string() + " is not valid JSON" + every;
  if (!document.is_object()) return "the defaults file " + file->string() + " is not a JSON object" + every;
  auto member = document.find(std::string(key));
  if (member == document.end() || member->is_boolean()) return std::nullopt;
  // Short values are shown as written, so that "true" in quotes is seen for what it is.
  std::string value = member->dump();
  if (value.size() > 32) value = std::string("a JSON ") + member->type_name();
  return std::string(key) + " in the defaults file " + file->string() + " is " + value +
         ", not true or false; it reads false";
}

}  // namespace lq
