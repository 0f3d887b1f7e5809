// Fuzzes opening a damaged store file: the input becomes the file (whole, or as
// damage laid over a small valid store), then the store is opened, read and
// saved into. A save that succeeds leaves no damage the integrity check did
// not find before; a store that refused the save before its commit leaves the
// file byte for byte as it was.
//
// Input: the first byte picks the mode.
//   bit 7 set: the rest of the input is the whole file.
//   else: bytes 1-2 choose a page, bytes 3-4 an offset in it, and the rest
//   overwrites the template from there (clipped at its end); bit 6 also cuts
//   the file after the overwritten bytes; bit 5 takes the template in
//   rollback-journal mode instead of WAL.
// LQ_FUZZ_KEEP_STORE=FILE keeps a copy of the file the last input made.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzStore.h"
#include "platform/base/Decimal.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/objectstore/PersistentStore.h"

namespace {

using namespace lq;
namespace fs = std::filesystem;

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void removeSideFiles(const fs::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix, ignored);
}

// One finding as the same damage reads before and after a write: a cell
// offset out of range names the page's cell-content area, which any write to
// that page moves ("Offset 216 out of range 4056..4092" and "... 4015..4092"
// are one fault).
std::string sameDamage(const std::string& line) {
  static const std::regex bounds(R"(out of range \d+\.\.\d+)");
  return std::regex_replace(line, bounds, "out of range");
}

// What PRAGMA integrity_check finds wrong ("ok" is nothing), on a connection of
// its own that cannot change the file (immutable: no locks, no side files, no
// recovery), with where it stopped if it could not finish; nothing when the
// check cannot start at all.
std::optional<std::set<std::string>> damageFound(const fs::path& file) {
  std::string uri = "file:" + file.string() + "?immutable=1";
  sqlite3* db = nullptr;
  std::optional<std::set<std::string>> found;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(100000)", -1, &statement, nullptr) == SQLITE_OK) {
      std::set<std::string> lines;
      int rc;
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        std::string line = text != nullptr ? text : "";
        if (line != "ok") lines.insert(sameDamage(line));
      }
      // A check that stops at damage it cannot walk past still says what it
      // found; whether it stops or reports the same error as a line varies.
      if (rc != SQLITE_DONE) lines.insert(sameDamage(sqlite3_errmsg(db)));
      found = std::move(lines);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return found;
}

struct Templates {
  fs::path directory;
  fs::path file;
  std::string wal;       // a small store in WAL mode, checkpointed
  std::string rollback;  // the same in rollback-journal mode
};

// A store as the main application leaves it: a few records of every kind.
Templates makeTemplates() {
  Templates t;
  // tmpfs when there is one: every save syncs, and a synced disk file would
  // make each execution slow.
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "lq-fuzz-store-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  t.directory = pattern;
  static fs::path made = t.directory;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(made, ignored);
  });
  t.file = t.directory / "LQToday.sqlite";
  {
    auto store = PersistentStore::open(t.file, LQStoreSchema());
    auto context = ObjectContext::makeMainQueueContext(store);
    namespace A = LQAttribute;
    namespace E = LQEntity;
    auto insert = [&](const char* entity, const ValueDictionary& values) {
      return fuzz::insertOrTrap(*context, entity, values);
    };
    using S = std::string;
    using I = std::int64_t;
    auto eur = insert(E::Currency, {{A::code, S("EUR")}, {A::rate, *Decimal::fromString("1")}});
    auto wallet =
        insert(E::Account, {{A::name, S("Wallet")}, {A::ownerName, S("Ann")}, {A::sort_id, I(1)}, {A::currency, eur}});
    auto food =
        insert(E::Category, {{A::name, S("Food")}, {A::type, LQTransactionTypeExpense}, {A::ownerName, S("Ann")}});
    insert(
        E::Category,
        {{A::name, S("Groceries")}, {A::type, LQTransactionTypeExpense}, {A::ownerName, S("Ann")}, {A::parent, food}});
    auto lunch =
        insert(E::Description, {{A::name, S("Lunch")}, {A::type, LQTransactionTypeExpense}, {A::ownerName, S("Ann")}});
    auto bakery = insert(E::Payee, {{A::name, S("Bakery")}, {A::ownerName, S("Ann")}, {A::last_used_category, food}});
    auto work = insert(E::Tag, {{A::name, S("Work")}, {A::ownerName, S("Ann")}, {A::is_default, true}});
    insert(E::Transaction, {{A::account, wallet},
                            {A::description, lunch},
                            {A::category, food},
                            {A::payee, bakery},
                            {A::tag, work},
                            {A::type, LQTransactionTypeExpense},
                            {A::amount, *Decimal::fromString("12.50")},
                            {A::notes, S("a note")},
                            {A::date, Date{}}});
    if (!context->save()) __builtin_trap();
  }
  removeSideFiles(t.file);
  t.wal = readBytes(t.file);
  // The same store in rollback-journal mode, converted by a connection of its own.
  sqlite3* db = nullptr;
  sqlite3_open(t.file.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  removeSideFiles(t.file);
  t.rollback = readBytes(t.file);
  if (t.wal.size() < 1024 || t.rollback.size() != t.wal.size()) __builtin_trap();
  return t;
}

// The file the input describes.
std::string fileFor(const Templates& t, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  std::uint8_t mode = data[0];
  if (mode & 0x80) return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string file = (mode & 0x20) ? t.rollback : t.wal;
  if (size < 5) return file;
  const std::size_t pageSize = 4096;
  std::size_t pages = file.size() / pageSize;
  std::size_t page = (data[1] | (data[2] << 8)) % pages;
  std::size_t offset = page * pageSize + (data[3] | (data[4] << 8)) % pageSize;
  std::size_t n = std::min(size - 5, file.size() - offset);
  file.replace(offset, n, reinterpret_cast<const char*>(data + 5), n);
  if (mode & 0x40) file.resize(offset + n);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Templates templates = makeTemplates();
  const fs::path& path = templates.file;
  std::string before = fileFor(templates, data, size);
  removeSideFiles(path);
  writeBytes(path, before);
  // To look at a finding with sqlite3: the file an input makes, kept.
  static const char* keep = std::getenv("LQ_FUZZ_KEEP_STORE");
  if (keep != nullptr) writeBytes(keep, before);

  const auto damageBefore = damageFound(path);
  bool damaged = false;
  bool saved = false;
  bool committedUnread = false;
  {
    auto store = PersistentStore::open(path, LQStoreSchema());
    auto context = ObjectContext::makeMainQueueContext(store);
    namespace A = LQAttribute;
    namespace E = LQEntity;
    // Read every record of the kinds a save touches, with the values a form shows.
    for (const char* entity : {E::Account, E::Currency, E::Category, E::Transaction}) {
      FetchResult fetched = context->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(entity));
      for (const auto& object : fetched.objects) {
        (void)object->stringValueForKey(A::name);
        (void)object->integerValueForKey(A::sort_id);
        (void)object->decimalValueForKey(A::rate);
        (void)object->decimalValueForKey(A::amount);
        (void)object->dateValueForKey(A::date);
        (void)object->objectForKey(A::account);
        (void)object->objectForKey(A::currency);
      }
    }
    // A save as the widget makes one: a new record pointing at an existing one, if any.
    FetchResult accounts = context->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(E::Account));
    auto payee = context->insertNewObjectForEntityForName(E::Payee);
    if (payee) {
      (void)payee->setValue_forKey(std::string("Corner Shop"), A::name);
      (void)payee->setValue_forKey(std::string("Ann"), A::ownerName);
    }
    auto transaction = context->insertNewObjectForEntityForName(E::Transaction);
    if (transaction) {
      (void)transaction->setValue_forKey(*Decimal::fromString("3.50"), A::amount);
      (void)transaction->setValue_forKey(LQTransactionTypeExpense, A::type);
      if (payee) (void)transaction->setValue_forKey(payee->objectID(), A::payee);
      if (!accounts.objects.empty())
        (void)transaction->setValue_forKey(accounts.objects.front()->objectID(), A::account);
    }
    SaveResult result = context->save();
    saved = result.succeeded;
    committedUnread = result.problem.find("does not read back") != std::string::npos;
    damaged = store->isDamaged();
  }
  // The connection is closed: whatever it writes on closing is in the file now.
  std::string after = readBytes(path);
  // Refused before its commit: the file as it was. Saved: no damage that was
  // not there before (a save never meets damage it does not stop at).
  if ((!saved || damaged) && !committedUnread) fuzz::check(after == before);
  if (saved) {
    fuzz::check(damageBefore.has_value());
    auto damageAfter = damageFound(path);
    fuzz::check(damageAfter.has_value());
    // A check that stopped at damage already there may stop at another place
    // of it once the file changed elsewhere: that finds nothing new.
    const bool damagedBefore = !damageBefore->empty();
    for (const std::string& line : *damageAfter)
      fuzz::check(damageBefore->count(line) == 1 || (damagedBefore && line == "database disk image is malformed"));
  }
  return 0;
}
