// Implements bundle look-up by identifier, Info.json access and localized
// strings from ICU resource bundles compiled by genrb.
#include "platform/text/Bundle.h"

#include "lq/Identifiers.h"
#include "platform/text/Numbers.h"

#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>

namespace lq {

namespace {

// Info.json holds a handful of values; a larger file is not one.
constexpr std::uintmax_t MaximumInfoSize = std::uintmax_t{1024} * 1024;

// Both bundle identifiers and table names pass through here before they are joined to a path, so
// the result stays a direct child of its parent. The NUL test matters twice: a C string would end
// there, and the look-up key in bundleWithIdentifier uses NUL as its divider.
bool isSingleDirectoryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool isDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Every failure ends in an empty object, so infoValue can search the result without testing its
// type.
nlohmann::json readInfo(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return nlohmann::json::object();
  std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > MaximumInfoSize) return nlohmann::json::object();
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last argument turns exceptions off: malformed text comes back as a discarded value, tested
  // next.
  nlohmann::json info = nlohmann::json::parse(text, nullptr, false);
  if (info.is_discarded() || !info.is_object()) return nlohmann::json::object();
  return info;
}

// Linux keeps this link to the running executable, so the answer depends neither on the working
// directory nor on how the program was started.
std::optional<std::filesystem::path> programDirectory() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

// "%" is left out on purpose: it is escaped too ("100%" becomes "100%25"), so two different keys
// never share one encoded form.
bool isKeyCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" !&'()*+,-.:;<=>?_").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// path_ is declared before info_ and so is initialised first; info_ reads the member, since the
// parameter has been moved from by then.
Bundle::Bundle(std::filesystem::path path) : path_(std::move(path)), info_(readInfo(path_ / "Info.json")) {}

std::vector<std::filesystem::path> Bundle::resourceRoots() {
  std::vector<std::filesystem::path> roots;
  if (const char* fromEnvironment = std::getenv("LQ_RESOURCE_DIR"); fromEnvironment && *fromEnvironment) {
    roots.emplace_back(fromEnvironment);
  }
  if (auto program = programDirectory()) {
    // The installation's share/ beside bin/, also for the host programs that
    // lq-widget hands over to under <prefix>/libexec/lqtoday.
    std::filesystem::path prefix = program->parent_path();
    if (program->filename() == "lqtoday" && prefix.filename() == "libexec") prefix = prefix.parent_path();
    roots.push_back(prefix / "share" / "lqtoday");
  }
  roots.emplace_back(BuildResourceDirectory);
  roots.emplace_back(InstallResourceDirectory);
  return roots;
}

std::optional<Bundle> Bundle::bundleWithIdentifier(std::string_view identifier) {
  if (!isSingleDirectoryName(identifier)) return std::nullopt;
  // Installed bundles do not change while the program runs, and the widget asks
  // for one at every press of Done: a bundle found once is kept, by identifier
  // and the resource directory the environment names.
  const char* fromEnvironment = std::getenv("LQ_RESOURCE_DIR");
  // Neither part can contain NUL, so different pairs never give the same key, and a changed
  // variable leads to a new search.
  std::string key = std::string(identifier) + '\0' + (fromEnvironment ? fromEnvironment : "");
  static std::mutex mutex;
  static std::map<std::string, Bundle, std::less<>> found;
  {
    // The lock is released before the directories are searched, so file reading blocks no other
    // caller. Two threads may then load the same bundle, and the later insert replaces an equal
    // entry. Misses are not kept: an unknown identifier is searched for again at each call.
    std::lock_guard lock(mutex);
    if (auto it = found.find(key); it != found.end()) return it->second;
  }
  for (const std::filesystem::path& root : resourceRoots()) {
    std::filesystem::path directory = root / "bundles" / std::string(identifier);
    if (!isDirectory(directory)) continue;
    // Normalizing removes the ".." of the program's root: "/opt/bin/../share" becomes
    // "/opt/share".
    Bundle bundle(directory.lexically_normal());
    std::lock_guard lock(mutex);
    found.insert_or_assign(std::move(key), bundle);
    return bundle;
  }
  return std::nullopt;
}

std::optional<Bundle> Bundle::bundleAtPath(const std::filesystem::path& directory) {
  if (!isDirectory(directory)) return std::nullopt;
  return Bundle(directory);
}

// Info.json

std::optional<nlohmann::json> Bundle::infoValue(std::string_view key) const {
  auto found = info_.find(key);
  if (found == info_.end()) return std::nullopt;
  return *found;
}

// A value of another type, such as the number 3, gives nothing; get would throw on it.
std::optional<std::string> Bundle::infoString(std::string_view key) const {
  std::optional<nlohmann::json> value = infoValue(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Localized strings

std::string Bundle::encodedKey(std::string_view key) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  // Unsigned bytes keep both table indexes within 0 to 15: 0xE2 gives 14 and 2, written "%E2".
  for (unsigned char c : key) {
    if (isKeyCharacter(c)) {
      encoded.push_back(static_cast<char>(c));
      continue;
    }
    encoded.push_back('%');
    encoded.push_back(hex[c >> 4]);
    encoded.push_back(hex[c & 0xF]);
  }
  return encoded;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
  std::string fallback(value.empty() ? key : value);
  std::string_view tableName = table.empty() ? DefaultTable : table;
  if (!isSingleDirectoryName(tableName)) return fallback;
  // ICU reads a path ending in a separator as the directory of the table's
  // .res files, one per locale, root.res holding the English texts.
  std::string directory = (path_ / "l10n" / std::string(tableName)).string() + "/";
  std::string locale = currentLocaleIdentifier();
  // A table is opened once per directory and locale and kept, as its files
  // are: the form asks for a score of texts at each start, and opening the
  // table again for each cost more than the look-up. Failures are kept too.
  // Never freed, so a queue's thread still finishing at exit finds it.
  static std::mutex mutex;
  static auto* opened = new std::map<std::string, UResourceBundle*, std::less<>>();
  std::lock_guard lock(mutex);
  auto [it, inserted] = opened->try_emplace(directory + '\0' + locale, nullptr);
  if (inserted) {
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* table = ures_open(directory.c_str(), locale.c_str(), &status);
    if (U_FAILURE(status)) {
      ures_close(table);
      table = nullptr;
    }
    it->second = table;
  }
  if (it->second == nullptr) return fallback;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  std::string encoded = encodedKey(key);
  const UChar* text = ures_getStringByKey(it->second, encoded.c_str(), &length, &status);
  if (U_FAILURE(status)) return fallback;
  std::string out;
  icu::UnicodeString(false, text, length).toUTF8String(out);
  return out;
}

}  // namespace lq
