// Implements the outbox: accepted entries kept in files until the store has them.
#include "store/Outbox.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "lq/Identifiers.h"
#include "platform/objectstore/RecordValue.h"

namespace lq::Outbox {

namespace {

using nlohmann::json;

// Looked for anywhere in a name, not just at its end, because a claim of "." and a process id may
// follow it.
constexpr std::string_view Suffix = ".entry";

json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }
json optionalID(const std::optional<ObjectID>& id) { return id ? json(id->uriRepresentation()) : json(nullptr); }

// fromJSON looks these keys up by name and refuses an entry that lacks one of the texts or the
// date, so renaming a key makes files already on disk unreadable.
json toJSON(const AcceptedForm& e) {
  return {{"sourceAmountValue", e.form.sourceAmountValue},
          {"destinationAmountValue", e.form.destinationAmountValue},
          {"descriptionValue", e.form.descriptionValue},
          {"categoryValue", e.form.categoryValue},
          {"payeeValue", e.form.payeeValue},
          {"tagValue", e.form.tagValue},
          {"transaction_notes", optionalText(e.form.transaction_notes)},
          {"transaction_date", dateToStoreText(e.form.transaction_date)},
          {"transactionDatePicked", e.form.transactionDatePicked},
          {"pendingTransaction", e.form.pendingTransaction},
          {"type", e.type},
          {"sourceAccount", optionalID(e.form.sourceAccount)},
          {"destinationAccount", optionalID(e.form.destinationAccount)}};
}

// Strict about the texts, the date and the account ids, where one bad value refuses the whole
// entry; absent notes, flags or type fall back to empty, false or 0.
std::optional<AcceptedForm> fromJSON(const json& j) {
  if (!j.is_object()) return std::nullopt;
  AcceptedForm e;
  auto text = [&](const char* key, std::string& out) {
    if (!j.contains(key) || !j.at(key).is_string()) return false;
    out = j.at(key).get<std::string>();
    return true;
  };
  // A missing or null id is valid and leaves the account unset; only a present one that does not
  // parse refuses the entry.
  auto id = [&](const char* key, std::optional<ObjectID>& out) {
    if (!j.contains(key) || j.at(key).is_null()) return true;
    if (!j.at(key).is_string()) return false;
    out = ObjectID::fromURIRepresentation(j.at(key).get<std::string>());
    return out.has_value();
  };
  std::string date;
  if (!text("sourceAmountValue", e.form.sourceAmountValue) ||
      !text("destinationAmountValue", e.form.destinationAmountValue) ||
      !text("descriptionValue", e.form.descriptionValue) || !text("categoryValue", e.form.categoryValue) ||
      !text("payeeValue", e.form.payeeValue) || !text("tagValue", e.form.tagValue) || !text("transaction_date", date) ||
      !id("sourceAccount", e.form.sourceAccount) || !id("destinationAccount", e.form.destinationAccount))
    return std::nullopt;
  auto parsedDate = dateFromStoreText(date);
  if (!parsedDate) return std::nullopt;
  e.form.transaction_date = *parsedDate;
  if (j.contains("transaction_notes") && j.at("transaction_notes").is_string())
    e.form.transaction_notes = j.at("transaction_notes").get<std::string>();
  e.form.transactionDatePicked = j.value("transactionDatePicked", false);
  e.form.pendingTransaction = j.value("pendingTransaction", false);
  e.type = j.value("type", std::int64_t{0});
  return e;
}

// One write may take only part of the bytes: if 120 of 300 go out, the next round asks for the
// remaining 180 from offset 120. An interrupted call is retried, and a result of 0 counts as
// failure so the loop cannot spin.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A rename or unlink survives a crash only once the directory itself is synced. Best effort:
// callers do not learn of a failure.
void syncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string randomName() {
  std::random_device device;
  std::ostringstream name;
  name << std::hex << device() << device() << device() << device();
  return name.str();
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// another user. Ids of 0 or below are ruled out first because kill would address process groups.
bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

// Only absolute paths count, so a relative XDG_STATE_HOME falls through to HOME. Nothing is
// created here.
std::optional<std::filesystem::path> directory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  if (state != nullptr && *state == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return base / AppGroupSuiteName / "outbox";
}

std::optional<std::filesystem::path> keep(const AcceptedForm& entry) {
  auto dir = directory();
  if (!dir) return std::nullopt;
  // Errors from these two calls are not examined; a directory that could not be made shows up as
  // the failed open below.
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  std::filesystem::permissions(*dir, std::filesystem::perms::owner_all, error);
  const std::string name = randomName();
  // The leading dot makes claimLeftEntries pass over a half-written file, and sharing the
  // directory keeps the rename within one file system.
  const std::filesystem::path temporary = *dir / ("." + name + ".tmp");
  // Named as claimed by this process, so no other running widget takes it.
  const std::filesystem::path file = *dir / (name + std::string(Suffix) + "." + std::to_string(::getpid()));
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  bool written = writeAll(fd, toJSON(entry).dump() + "\n") && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even when the write failed.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  syncDirectory(*dir);
  return file;
}

// An empty path stands for an entry that could not be kept, so there is nothing to remove.
void forget(const std::filesystem::path& file) {
  if (file.empty()) return;
  if (::unlink(file.c_str()) == 0) syncDirectory(file.parent_path());
}

std::vector<std::pair<AcceptedForm, std::filesystem::path>> claimLeftEntries() {
  std::vector<std::pair<AcceptedForm, std::filesystem::path>> claimed;
  auto dir = directory();
  std::error_code error;
  if (!dir || !std::filesystem::is_directory(*dir, error)) return claimed;
  const std::string mine = "." + std::to_string(::getpid());
  for (const auto& item : std::filesystem::directory_iterator(*dir, error)) {
    const std::string name = item.path().filename().string();
    const std::size_t end = name.find(Suffix);
    if (name.starts_with(".") || end == std::string::npos) continue;
    // "<name>.entry.<pid>" belongs to that process while it runs (this one's
    // own entries included); "<name>.entry" and those of ended processes are free.
    const std::string claim = name.substr(end + Suffix.size());
    // The + 1 skips the dot, so ".4321" is read as 4321. Text that is not a number reads as 0,
    // which counts as not running.
    if (!claim.empty() && processRuns(static_cast<pid_t>(std::atol(claim.c_str() + 1)))) continue;
    // The old claim is cut off before the new one is added: in process 5000, "ab12.entry.4321"
    // becomes "ab12.entry.5000".
    const std::filesystem::path target = *dir / (name.substr(0, end + Suffix.size()) + mine);
    if (::rename(item.path().c_str(), target.c_str()) != 0) continue;  // another process took it first
    std::ifstream in(target);
    // With exceptions off, malformed text gives a discarded value, which is not an object, so
    // fromJSON refuses it.
    json parsed = json::parse(in, nullptr, false);
    if (auto entry = fromJSON(parsed)) {
      claimed.emplace_back(std::move(*entry), target);
    } else {
      // Unreadable: set aside for a person to look at, never silently dropped.
      std::filesystem::rename(target, *dir / ("." + name + ".unreadable"), error);
    }
  }
  // The files stay on disk under the new claim until forget is called with their paths. Directory
  // order is unspecified, so the sequence says nothing about age.
  return claimed;
}

}  // namespace lq::Outbox
