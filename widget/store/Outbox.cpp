// Implements the outbox: accepted entries kept in locked files until the store has them.
#include "widget/store/Outbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <string>

#include "corekit/LQCoreKit.h"
#include "lq/Identifiers.h"
#include "platform/base/RandomText.h"
#include "platform/objectstore/IntegrityCheck.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/system/XdgDirectories.h"
#include "widget/presentation/Localized.h"

namespace lq::Outbox {

void KeptFile::release() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

namespace {

bool syncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

bool KeptFile::makeDurable() const {
  return descriptor_ >= 0 && ::fsync(descriptor_) == 0 && syncDirectory(path_.parent_path());
}

namespace {

using nlohmann::json;

constexpr std::string_view Marker = ".entry";
// A kept entry is a few hundred bytes; anything much larger is no entry.
constexpr std::size_t LargestEntry = 1 << 20;

json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }
json optionalID(const std::optional<ObjectID>& id) { return id ? json(id->uriRepresentation()) : json(nullptr); }

json toJSON(const AcceptedForm& e, const ObjectID& transaction) {
  return {{"transaction", transaction.uriRepresentation()},
          {"sourceAmountValue", e.form.sourceAmountValue},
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

// The entry a file holds, or nothing when any field is missing or of another
// type than this program writes. Entries kept before files named their
// transaction get a new identifier: they were never saved with any.
std::optional<std::pair<AcceptedForm, ObjectID>> fromJSON(const json& j) {
  if (!j.is_object()) return std::nullopt;
  AcceptedForm e;
  auto text = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto optionalTextAt = [&](const char* key, std::optional<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto id = [&](const char* key, std::optional<ObjectID>& out, std::string_view entity) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = ObjectID::fromURIRepresentation(it->get<std::string>());
    return out.has_value() && !out->isNull() && (entity.empty() || out->entityName() == entity);
  };
  auto flag = [&](const char* key, bool& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  };
  std::string date;
  std::optional<ObjectID> transaction;
  if (!text("sourceAmountValue", e.form.sourceAmountValue) ||
      !text("destinationAmountValue", e.form.destinationAmountValue) ||
      !text("descriptionValue", e.form.descriptionValue) || !text("categoryValue", e.form.categoryValue) ||
      !text("payeeValue", e.form.payeeValue) || !text("tagValue", e.form.tagValue) || !text("transaction_date", date) ||
      !optionalTextAt("transaction_notes", e.form.transaction_notes) ||
      !flag("transactionDatePicked", e.form.transactionDatePicked) ||
      !flag("pendingTransaction", e.form.pendingTransaction) ||
      !id("sourceAccount", e.form.sourceAccount, LQEntity::Account) ||
      !id("destinationAccount", e.form.destinationAccount, LQEntity::Account) ||
      !id("transaction", transaction, LQEntity::Transaction))
    return std::nullopt;
  if (auto it = j.find("type"); it != j.end()) {
    if (!it->is_number_integer()) return std::nullopt;
    e.type = it->get<std::int64_t>();
    if (e.type != LQTransactionTypeExpense && e.type != LQTransactionTypeIncome && e.type != LQTransactionTypeTransfer)
      return std::nullopt;
  }
  auto parsedDate = dateFromStoreText(date);
  if (!parsedDate) return std::nullopt;
  e.form.transaction_date = *parsedDate;
  if (!transaction) transaction = ObjectID(LQEntity::Transaction, newRecordKey());
  return std::pair{std::move(e), std::move(*transaction)};
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The whole file behind `fd`; nothing when it cannot be read or is too large to be an entry.
std::optional<std::string> readAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > LargestEntry) return std::nullopt;
  }
}

std::string randomName() { return randomHex(16); }

// What stopped a file operation, as a person can act on it.
std::string problemInWords(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return LQLocalizedString("the disk is full");
    case EROFS:
      return LQLocalizedString("its folder is read-only");
    case EACCES:
    case EPERM:
      return LQLocalizedString("its folder may not be written");
    default:
      return std::strerror(error);
  }
}

// Whether `fd`, locked, is still the file at `path` (not replaced or removed since it was opened).
bool stillAt(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && S_ISREG(opened.st_mode) &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::optional<std::filesystem::path> directory() {
  auto state = xdgStateHome();
  if (!state) return std::nullopt;
  return *state / AppGroupSuiteName / "outbox";
}

Keeping keep(const AcceptedForm& entry, const ObjectID& transaction, const KeptFile* replacing) {
  Keeping kept;
  auto dir = directory();
  if (!dir) {
    kept.problem = LQLocalizedString("no home folder was found");
    return kept;
  }
  if (!detail::createPrivateDirectories(*dir)) {
    kept.problem = problemInWords(errno);
    return kept;
  }
  const bool replaces = replacing != nullptr && replacing->held();
  const std::filesystem::path file = replaces ? replacing->path() : *dir / (randomName() + std::string(Marker));
  const std::filesystem::path temporary = *dir / ("." + randomName() + ".tmp");
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    kept.problem = problemInWords(errno);
    return kept;
  }
  // Locked before it has its name, so that no other process ever takes it. A
  // new version is synced before it takes the name of one that is durable.
  bool written = ::flock(fd, LOCK_EX) == 0 && writeAll(fd, toJSON(entry, transaction).dump() + "\n") &&
                 (!replaces || ::fsync(fd) == 0) && ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!written) {
    kept.problem = problemInWords(errno);
    ::unlink(temporary.c_str());
    ::close(fd);
    return kept;
  }
  kept.file = KeptFile(file, fd);
  return kept;
}

// Removed while still locked: a process that opened it meanwhile finds it gone once it has the lock.
void forgetSaved(KeptFile file) {
  if (file.held()) ::unlink(file.path().c_str());
}

void throwAway(KeptFile file) {
  if (file.held() && ::unlink(file.path().c_str()) == 0) syncDirectory(file.path().parent_path());
}

namespace {

// A temporary entry file whose writer ended before it got its name: its
// writer locks it from the start, so one that nobody holds and that nobody
// has touched for a while is left over from a killed process.
void removeIfAbandoned(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  const bool old = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::time(nullptr) - info.st_mtime > 60;
  if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillAt(fd, path)) ::unlink(path.c_str());
  ::close(fd);
}

}  // namespace

LeftEntries claimLeftEntries() {
  LeftEntries left;
  auto dir = directory();
  if (!dir) return left;
  std::error_code error;
  std::filesystem::directory_iterator it(*dir, error);
  if (error) {
    if (error != std::errc::no_such_file_or_directory) left.problem = problemInWords(error.value());
    return left;
  }
  bool claimed = false;
  // Increments that fail end the look (an exception here would end the widget).
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path path = it->path();
    const std::string name = path.filename().string();
    if (name.starts_with(".") && name.ends_with(".tmp")) {
      removeIfAbandoned(path);
      continue;
    }
    // "<name>.entry", or "<name>.entry.<pid>" as earlier versions named a claimed one.
    if (name.starts_with(".") || name.find(Marker) == std::string::npos) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // Held by a running process (this one's other roads included), or gone
    // or replaced since it was listed: not ours to take.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillAt(fd, path)) {
      ::close(fd);
      continue;
    }
    KeptFile file(path, fd);
    std::optional<std::pair<AcceptedForm, ObjectID>> entry;
    if (std::optional<std::string> bytes = readAll(fd)) {
      json parsed = json::parse(*bytes, nullptr, false);
      try {
        entry = fromJSON(parsed);
      } catch (const json::exception&) {
        entry.reset();
      }
    }
    if (entry) {
      // Durable from now on, as an entry that waits for a save. A sync the
      // disk refuses leaves it as its ended owner left it: still taken.
      ::fsync(fd);
      claimed = true;
      left.entries.push_back(LeftEntry{std::move(entry->first), std::move(entry->second), std::move(file)});
      continue;
    }
    // Never dropped: set aside, under a name no later look takes, for a person to look at.
    const std::filesystem::path aside = *dir / ("." + name + ".unreadable");
    if (::rename(path.c_str(), aside.c_str()) == 0) {
      syncDirectory(*dir);
      left.setAside.push_back(aside);
    }
  }
  if (claimed) syncDirectory(*dir);
  if (error) left.problem = problemInWords(error.value());
  return left;
}

}  // namespace lq::Outbox
