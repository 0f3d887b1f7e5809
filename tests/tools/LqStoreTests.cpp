// Process tests of lq-store's store and defaults commands: argument errors,
// which commands may create a store, lists of a store the user cannot write,
// the demo as sqlite3 reads it, add/list/delete, hostile names, concurrent
// writers and the defaults file.
//
// [SECTION] Arguments
// [SECTION] Store files
// [SECTION] The demo
// [SECTION] Adding, listing, deleting
// [SECTION] Shared defaults
// [SECTION] Amounts and their currencies
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/system/UserDefaults.h"
#include "tests/tools/ToolTestSupport.h"

namespace lq::test {
namespace {

using json = nlohmann::json;

// Every test drives the real lq-store program as a child process and judges it by exit code, by
// what it writes to each stream and by the files it leaves behind. Exit code 2 stands for bad
// arguments, 1 for an operation that was refused or failed, and 0 for success. What commands have
// written is mostly read back with SQL through sqlite(), so a mistake in the program's own reading
// cannot hide one in its writing. The fixture is built anew for each test, and the tests count on
// home starting without a store or a defaults file.
class LqStoreTest : public ::testing::Test {
 protected:
  LqStoreHome home;
  // Gives the count as text, so callers compare with "0" or "1,1"-style strings, not numbers. The
  // default condition "1" is true for every row. The condition is pasted in as it is, so a quote
  // inside a value must already be doubled, as in 'O''Brien'.
  std::string count(const std::string& table, const std::string& where = "1") {
    return sqlite(home.storeFile(), "SELECT count(*) FROM \"" + table + "\" WHERE " + where);
  }
  // The exit code is checked with EXPECT because an ASSERT can only be used in a function
  // returning void. Parsing runs with exceptions off, so malformed output gives a discarded value
  // and shows up in the caller's own checks.
  json listJson(const std::string& kind, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"list", kind, "--json"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto result = lqStore(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return json::parse(result.out, nullptr, false);
  }
};

// [SECTION] Arguments

TEST_F(LqStoreTest, BadArgumentsExitWithTwoAndSayWhatIsWrongWithoutTouchingTheStore) {
  // The message is only a fragment that must occur on the error stream: an option, a word or the
  // offending argument itself.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // No store exists while these run, and a missing store is exit code 1, so getting 2 also shows
  // that arguments are judged before the store is looked for. Most rows are complete but for one
  // defect, which ties the fragment to its cause: in the "1,5" row nothing but the decimal comma
  // is wrong.
  const Case cases[] = {
      {{}, "subcommand"},
      {{"frobnicate"}, "frobnicate"},
      {{"add"}, "subcommand"},
      {{"add", "account", "Cash", "--currency", "EUR"}, "--owner"},
      {{"add", "account", "Cash", "--owner", "A", "--currency", "EUR", "--sort-id", "first"}, "--sort-id"},
      {{"add", "account", "Cash", "--owner", "A", "--currency", "EUR", "--rate", "1,5"}, "rate"},
      {{"add", "account", "", "--owner", "A", "--currency", "EUR"}, "name"},
      {{"add", "category", "Rent", "--type", "loan", "--owner", "A"}, "--type"},
      {{"add", "currency", "USD", "cheap"}, "rate"},
      {{"add", "currency", "USD", "0"}, "rate"},
      {{"add", "currency", "USD", "1e999999"}, "rate"},
      {{"add", "tag", "Trip"}, "--owner"},
      {{"delete", "account"}, "name"},
      {{"demo", "--scale", "0"}, "--scale"},
      {{"list", "widgets"}, "widgets"},
      {{"list", "accounts", "--sort", "name"}, "--sort"},
      {{"defaults", "get", "colour"}, "unknown defaults key"},
      {{"defaults", "set", "tagsEnabledToUse", "yes"}, "true or false"},
      {{"defaults", "set", "tagsEnabledToUse"}, "value"},
      {{"listen", "--count", "0"}, "--count"},
      {{"listen", "--timeout", "soon"}, "--timeout"},
      {{"--store", "", "init"}, "--store"},  // not the shared store in its place
      {{"--store", "", "list", "accounts"}, "--store"},
  };
  for (const auto& c : cases) {
    auto result = lqStore(c.arguments);
    std::string shown;
    // The quotes keep an empty argument visible in a failure message, where it appears as ''.
    for (const auto& argument : c.arguments) shown += " '" + argument + "'";
    EXPECT_EQ(result.exitCode, 2) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
    EXPECT_TRUE(result.out.empty()) << shown;
  }
  // Rows such as "demo --scale 0" and "defaults set" use commands that write files when their
  // arguments are good, so these two checks show that a rejected call stops before it creates
  // anything.
  EXPECT_FALSE(std::filesystem::exists(home.storeFile()));
  EXPECT_FALSE(std::filesystem::exists(home.defaultsFile()));
}

TEST_F(LqStoreTest, HelpOnTheProgramAndEachCommandSucceeds) {
  const std::vector<std::vector<std::string>> cases = {{"--help"},
                                                       {"init", "--help"},
                                                       {"demo", "-h"},
                                                       {"add", "--help"},
                                                       {"add", "account", "--help"},
                                                       {"add", "tag", "--help"},
                                                       {"delete", "account", "--help"},
                                                       {"list", "--help"},
                                                       {"defaults", "set", "--help"},
                                                       {"listen", "--help"}};
  // Help has to win over missing arguments: "delete account --help" gives no name and still
  // succeeds, and no store has been created for any of these calls.
  for (const auto& arguments : cases) {
    auto result = lqStore(arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments[0];
    // The expected usage line is the program name followed by the words that are not options, so
    // "add account --help" must print "Usage: lq-store add account" and plain "--help" just
    // "Usage: lq-store".
    std::string usage = "Usage: lq-store";
    for (const auto& argument : arguments)
      if (argument[0] != '-') usage += " " + argument;
    EXPECT_NE(result.out.find(usage), std::string::npos) << result.out;
  }
}

TEST_F(LqStoreTest, FailedOperationsExitWithOne) {
  ASSERT_EQ(lqStore({"demo"}).exitCode, 0);
  // The arguments are well formed here and fail only against what the demo store holds, which is
  // why the demo must be made first and why the exit code is 1, not 2.
  const std::vector<std::vector<std::string>> cases = {
      {"delete", "account", "Nobody"},
      {"add", "account", "Checking", "--owner", "Alice", "--currency", "EUR"},                      // the name is taken
      {"add", "account", "Cash", "--owner", "Alice", "--currency", "EUR", "--rate", "2"},           // EUR's rate is 1
      {"add", "category", "Sushi", "--type", "expense", "--owner", "Alice", "--parent", "Salary"},  // income parent
      {"add", "payee", "Bakery", "--owner", "Bob", "--last-category", "Restaurants"},               // Alice's category
      {"add", "tag", "Personal", "--owner", "Alice"},
      {"add", "payee", "sHELL", "--owner", "Alice"},  // one payee a name, ignoring case
      {"demo"},                                       // the store holds records
  };
  // Joins three counts into one string such as "4/9/3", so a single comparison covers them.
  // Currencies are counted because adding an account can also add a currency record, and a refused
  // account must not leave one behind.
  auto before = sqlite(home.storeFile(),
                       "SELECT (SELECT count(*) FROM Account) || '/' || (SELECT count(*) FROM "
                       "Transaction_category) || '/' || (SELECT count(*) FROM Currency)");
  for (const auto& arguments : cases) {
    auto result = lqStore(arguments);
    EXPECT_EQ(result.exitCode, 1) << arguments[0] << " " << arguments[1] << "\n" << result.err;
    EXPECT_NE(result.err.find("lq-store: "), std::string::npos);
    // The name was typed as "sHELL", but the message has to quote the payee as it is stored,
    // "Shell".
    if (arguments.size() > 2 && arguments[2] == "sHELL") {
      EXPECT_NE(result.err.find("has a payee named \"Shell\" already"), std::string::npos) << result.err;
    }
  }
  EXPECT_EQ(sqlite(home.storeFile(),
                   "SELECT (SELECT count(*) FROM Account) || '/' || (SELECT count(*) FROM "
                   "Transaction_category) || '/' || (SELECT count(*) FROM Currency)"),
            before);

  std::filesystem::path garbage = home.root() / "garbage.sqlite";
  // The stream is a temporary, so the text is flushed and the file closed at the end of this
  // statement, before the child process opens it.
  std::ofstream(garbage) << "this is no database, and it stays as it is";
  auto result = lqStore({"--store", garbage.string(), "list", "accounts"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("cannot use the store"), std::string::npos) << result.err;
  EXPECT_EQ(readWhole(garbage), "this is no database, and it stays as it is");
}

// [SECTION] Store files

TEST_F(LqStoreTest, OnlyInitAndDemoCreateAStoreAndTheOthersNameTheMissingFile) {
  // Neither the directory nor the file exists, so a command that creates the directory before it
  // notices the missing store is caught as well.
  const auto typo = home.root() / "tpyo" / "store.sqlite";
  const std::vector<std::vector<std::string>> cases = {
      {"list", "accounts"},
      {"list", "transactions", "--json"},
      {"add", "tag", "Trip", "--owner", "Ann"},
      {"add", "currency", "EUR", "1"},
      {"delete", "account", "Cash"},
  };
  for (const auto& command : cases) {
    // Each command runs twice, once with an explicit --store and once relying on the default
    // location, and the message must name the path that was really used.
    for (const auto& store : {typo, home.storeFile()}) {
      std::vector<std::string> arguments = command;
      if (store == typo) arguments.insert(arguments.begin(), {"--store", typo.string()});
      auto result = lqStore(arguments);
      EXPECT_EQ(result.exitCode, 1) << command[0] << " " << command[1];
      EXPECT_NE(result.err.find("no store at " + store.string()), std::string::npos) << result.err;
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
  }
  // It is the parent directories that are checked: a failing command may not leave even an empty
  // folder behind.
  EXPECT_FALSE(std::filesystem::exists(typo.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(home.storeFile().parent_path()));

  // An empty file holds no store yet; reading it leaves it empty.
  const auto empty = home.root() / "empty.sqlite";
  { std::ofstream file(empty); }
  // SQLite accepts a file of zero bytes as an empty database, so opening it succeeds and the
  // program itself has to find that there is no store in it.
  auto listed = lqStore({"--store", empty.string(), "list", "tags"});
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_NE(listed.err.find("no store"), std::string::npos) << listed.err;
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);

  // Each store goes into a subdirectory that this test does not create, so the command has to make
  // the directory too. After "init" the table has no rows, and the header beginning with NAME must
  // still be printed.
  for (const char* create : {"init", "demo"}) {
    const auto made = home.root() / create / "store.sqlite";
    ASSERT_EQ(lqStore({"--store", made.string(), create}).exitCode, 0);
    auto accounts = lqStore({"--store", made.string(), "list", "accounts"});
    EXPECT_EQ(accounts.exitCode, 0) << accounts.err;
    EXPECT_EQ(accounts.out.rfind("NAME", 0), 0u);
  }
}

// A store in a directory the reader cannot write, with its file mode 0444,
// listed by a user without root's power over modes.
TEST_F(LqStoreTest, ListReadsAStoreThatTheUserCannotWrite) {
  // Root may write whatever the mode says, which would make the test pass for the wrong reason.
  // The prefix holds the words to put before a command so that it runs as an ordinary user.
  auto prefix = unprivilegedPrefix();
  if (!prefix) GTEST_SKIP() << "running as root, and neither setpriv nor runuser is there to drop it";
  namespace fs = std::filesystem;
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // The two sets come to 0444 for files and 0555 for directories. A directory needs the execute
  // bits so that another user can reach the files in it, and lacking write permission means that
  // nothing can be created there.
  const auto listable = readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // The other user must be able to pass through the root directory, while the owner still needs to
  // write in it to make the three stores.
  fs::permissions(home.root(), listable | fs::perms::owner_write);
  auto storeIn = [&](const char* directory) { return home.root() / directory / "LQToday.sqlite"; };
  for (const char* directory : {"closed", "live"})
    ASSERT_EQ(lqStore({"--store", storeIn(directory).string(), "demo"}).exitCode, 0);

  // closed: no program has it open, so there is no write-ahead log beside it.
  fs::permissions(storeIn("closed"), readOnly);
  // Kept for comparison at the end, to show that listing did not change a single byte of the
  // store.
  const std::string closedBytes = readWhole(storeIn("closed"));

  // live: another program (here sqlite3) has written changes that are still
  // only in the write-ahead log, and keeps the store open.
  fs::permissions(storeIn("live"), readOnly | fs::perms::owner_write);
  // This process has to stay alive until the listings are done: when the last connection to a
  // store closes, SQLite copies the log into the main file and removes it, and the "live" case
  // would turn into the "closed" one.
  ChildProcess writer({"sqlite3", "-batch", storeIn("live").string()}, {{}, ChildStream::Pipe, ChildStream::Null});
  // Without this a commit may trigger a checkpoint that moves the changes into the main file. The
  // setting belongs to the connection, so it must come before the UPDATE on the same input.
  writer.writeLine("PRAGMA wal_autocheckpoint = 0;");
  writer.writeLine("UPDATE Account SET name = name || ' (logged)';");
  writer.writeLine(".print ready");
  std::optional<std::string> line;
  while ((line = writer.readLine(std::chrono::seconds(30))) && *line != "ready") {
  }
  ASSERT_EQ(line, "ready");
  ASSERT_GT(fs::file_size(storeIn("live").string() + "-wal"), 0u);
  // The mode is checked when a file is opened, so the writer keeps its access. Write permission is
  // withdrawn only now because sqlite3 had to open the store for writing first.
  fs::permissions(storeIn("live"), readOnly);

  // copied: the store and its log without the -shm index, which a reader would
  // have to create.
  fs::create_directory(home.root() / "copied");
  // The writer is idle after "ready", so the main file and its log still belong together when they
  // are copied one after the other.
  for (const char* suffix : {"", "-wal"})
    fs::copy_file(storeIn("live").string() + suffix, storeIn("copied").string() + suffix);

  for (const char* directory : {"closed", "live", "copied"}) {
    for (const auto& entry : fs::directory_iterator(home.root() / directory)) fs::permissions(entry.path(), readOnly);
    fs::permissions(home.root() / directory, listable);
  }

  struct Case {
    const char* directory;
    int exitCode;
    std::string expected;  // in the output on success, in the message on failure
  };
  // In "live" the -shm index already exists, so a reader without write permission can use the log.
  // In "copied" the index is missing and cannot be created. The program must then fail and name
  // the log, because listing the main file alone would show outdated names.
  const Case cases[] = {
      {"closed", 0, "\"Checking\""},
      {"live", 0, "\"Checking (logged)\""},  // the logged change, not the file's older text
      {"copied", 1, storeIn("copied").string() + "-wal"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = *prefix;
    arguments.insert(arguments.end(),
                     {lqStoreProgram(), "--store", storeIn(c.directory).string(), "list", "accounts", "--json"});
    auto result = run(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.directory << "\n" << result.err;
    EXPECT_NE((c.exitCode == 0 ? result.out : result.err).find(c.expected), std::string::npos)
        << c.directory << "\n"
        << result.out << result.err;
  }
  EXPECT_EQ(readWhole(storeIn("closed")), closedBytes);

  // Restores write access to the directories before the writer ends, since SQLite deletes the -wal
  // and -shm files on the last close, and so that the directories can be removed afterwards.
  for (const char* directory : {"closed", "live", "copied"})
    fs::permissions(home.root() / directory, fs::perms::owner_all);
  // End of input makes the sqlite3 shell quit, and its exit code 0 shows that the readers did not
  // disturb it.
  writer.closeInput();
  EXPECT_EQ(writer.wait(std::chrono::minutes(1)), 0);
}

// [SECTION] The demo

TEST_F(LqStoreTest, DemoHoldsWhatTheWidgetsCasesNeedAsSqliteReadsIt) {
  auto result = lqStore({"demo"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto& file = home.storeFile();
  // WAL mode is recorded in the database file, so a separate sqlite3 process sees what the program
  // chose.
  EXPECT_EQ(sqlite(file, "PRAGMA journal_mode"), "wal");
  // The check returns one row for each broken reference, so empty output means that there are
  // none.
  EXPECT_EQ(sqlite(file, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(sqlite(file, "SELECT count(DISTINCT ownerName) FROM Account"), "2");
  // count(DISTINCT) ignores NULL, so this finds missing sort ids as well as repeated ones: four
  // accounts with ids 1, 2, 3 and NULL would compare 4 with 3.
  EXPECT_EQ(sqlite(file, "SELECT count(*) = count(DISTINCT sort_id) FROM Account"), "1");
  EXPECT_EQ(sqlite(file, "SELECT count(DISTINCT c.rate) >= 2 FROM Account a JOIN Currency c ON a.currency = c.uuid"),
            "1");
  // Both sides of the currency-identity rule: one record shared, one code in two records.
  EXPECT_NE(sqlite(file, "SELECT count(*) FROM (SELECT currency FROM Account GROUP BY currency HAVING count(*) > 1)"),
            "0");
  // EXISTS keeps each currency record to one row however many accounts use it. A plain join would
  // list a shared record once per account and so count it as two records of the same code.
  EXPECT_NE(sqlite(file,
                   "SELECT count(*) FROM (SELECT c.code FROM Currency c WHERE EXISTS (SELECT 1 FROM Account a "
                   "WHERE a.currency = c.uuid) GROUP BY c.code HAVING count(*) > 1)"),
            "0");
  for (const char* type : {"0", "1"}) {
    EXPECT_NE(count("Transaction_category", std::string("type = ") + type + " AND parent IS NOT NULL"), "0");
    EXPECT_NE(count("Transaction_record", std::string("type = ") + type), "0");
  }
  EXPECT_NE(count("Transaction_record", "type = 2 AND destination_account IS NOT NULL"), "0");
  EXPECT_NE(count("Transaction_payee", "last_used_category IS NOT NULL"), "0");
  // One number per owner that has a default tag. "1,1" therefore means two owners with exactly one
  // each; a second default would show as 2, and an owner without one would shorten the list.
  EXPECT_EQ(sqlite(file,
                   "SELECT group_concat(n) FROM (SELECT count(*) AS n FROM Transaction_tag WHERE is_default = 1 "
                   "GROUP BY ownerName)"),
            "1,1");
  // Exactly one description is used by no transaction, so code that looks for unused descriptions
  // has a case to find, next to the used ones checked below.
  EXPECT_EQ(count("Transaction_description",
                  "NOT EXISTS (SELECT 1 FROM Transaction_record r WHERE r.description = Transaction_description.uuid)"),
            "1");
  EXPECT_NE(count("Transaction_description",
                  "EXISTS (SELECT 1 FROM Transaction_record r WHERE r.description = Transaction_description.uuid)"),
            "0");

  // --force replaces everything at once rather than adding to it.
  std::string accounts = count("Account"), transactions = count("Transaction_record");
  // The extra tag marks the old contents: it has to be gone after --force, while the counts taken
  // before must come back unchanged and not doubled.
  ASSERT_EQ(lqStore({"add", "tag", "Extra", "--owner", "Alice"}).exitCode, 0);
  ASSERT_EQ(lqStore({"demo", "--force"}).exitCode, 0);
  EXPECT_EQ(count("Account"), accounts);
  EXPECT_EQ(count("Transaction_record"), transactions);
  EXPECT_EQ(count("Transaction_tag", "name = 'Extra'"), "0");
}

TEST_F(LqStoreTest, ScaledDemoGrowsWithTheScaleAndHasTheSameContentsEachTime) {
  // Everything but the random record keys, in insertion order.
  const std::string contents =
      "SELECT group_concat(r.date || r.type || r.amount || ifnull(r.destination_amount, '') || r.pending || a.name || "
      "ifnull(c.name, '') || d.name || d.ownerName || ifnull(p.name, '') || ifnull(t.name, ''), ';') FROM "
      "Transaction_record r JOIN Account a ON r.account = a.uuid LEFT JOIN Transaction_category c ON r.category = "
      "c.uuid LEFT JOIN Transaction_description d ON r.description = d.uuid LEFT JOIN Transaction_payee p ON r.payee = "
      "p.uuid LEFT JOIN Transaction_tag t ON r.tag = t.uuid ORDER BY r.id";
  std::string first;
  for (const char* name : {"one.sqlite", "two.sqlite"}) {
    auto file = home.root() / name;
    auto result = lqStore({"--store", file.string(), "demo", "--scale", "3"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // In SQL, joining text with NULL gives NULL, and group_concat leaves NULL rows out. The ifnull
    // calls keep transactions without a payee, tag, category or destination amount in the dump,
    // where a difference can be seen.
    auto dump = sqlite(file, contents);
    // The first store is measured and becomes the reference. The second needs no measuring of its
    // own, since it must match the first as a whole.
    if (first.empty()) {
      first = dump;
      // 3/100 of 500,000 transactions and 50,000 descriptions, all in use, over two owners.
      EXPECT_EQ(sqlite(file, "SELECT count(*) >= 15000 FROM Transaction_record"), "1");
      EXPECT_EQ(sqlite(file, "SELECT count(*) >= 1500 FROM Transaction_description"), "1");
      EXPECT_EQ(sqlite(file,
                       "SELECT count(*) FROM Transaction_description d WHERE NOT EXISTS (SELECT 1 FROM "
                       "Transaction_record r WHERE r.description = d.uuid)"),
                "1");
      EXPECT_EQ(sqlite(file, "SELECT count(DISTINCT ownerName) FROM Transaction_payee"), "2");
      EXPECT_EQ(sqlite(file, "PRAGMA foreign_key_check"), "");
    } else {
      // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both dumps, each
      // over 100,000 characters.
      EXPECT_TRUE(dump == first) << "the two stores differ";
    }
  }
  // Guards against a query that returns little or nothing, which would make two stores look equal
  // without having compared them.
  EXPECT_GT(first.size(), 100000u);
}

// [SECTION] Adding, listing, deleting

TEST_F(LqStoreTest, AddedRecordsListAsJsonAndDeletingAnAccountTakesItsTransactions) {
  ASSERT_EQ(lqStore({"init"}).exitCode, 0);
  EXPECT_EQ(count("Account"), "0");
  // The order matters. CHF must exist before accounts share it, and "Home" before it can be a
  // parent. The expense "Rent" comes before the income one, so it is the first found by name.
  // "Travel" follows "Pocket" to show where numbering goes on after a given sort id.
  const std::vector<std::vector<std::string>> additions = {
      {"add", "currency", "CHF", "1.04"},
      {"add", "account", "Giro", "--owner", "Ann", "--currency", "CHF"},
      {"add", "account", "Pocket", "--owner", "Ann", "--currency", "CHF", "--sort-id", "7"},
      {"add", "account", "Travel", "--owner", "Ann", "--currency", "CHF", "--distinct-currency", "--rate", "1.04"},
      {"add", "account", "Yen", "--owner", "Ben", "--currency", "JPY", "--rate", "0.0061"},
      {"add", "category", "Home", "--type", "expense", "--owner", "Ann"},
      {"add", "category", "Rent", "--type", "expense", "--owner", "Ann", "--parent", "Home"},
      {"add", "category", "Rent", "--type", "income", "--owner", "Ann"},
      {"add", "payee", "Landlord", "--owner", "Ann", "--last-category", "Rent"},
      {"add", "tag", "Flat", "--owner", "Ann", "--default"},
      {"add", "tag", "Office", "--owner", "Ann", "--default"},  // the new default replaces the old
  };
  for (const auto& arguments : additions) {
    auto result = lqStore(arguments);
    ASSERT_EQ(result.exitCode, 0) << arguments[1] << " " << arguments[2] << "\n" << result.err;
    EXPECT_NE(result.out.find("lq-object:"), std::string::npos) << result.out;
  }

  json accounts = listJson("accounts");
  ASSERT_EQ(accounts.size(), 4u);
  std::vector<std::string> names;
  for (const auto& account : accounts) names.push_back(account["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Giro", "Pocket", "Travel", "Yen"}));
  // Without --sort-id the first account gets 1. "Pocket" asks for 7, and "Travel" then gets 8, one
  // above the highest so far and not the next free number, 2.
  EXPECT_EQ(accounts[0]["sort_id"], 1);
  EXPECT_EQ(accounts[1]["sort_id"], 7);
  EXPECT_EQ(accounts[2]["sort_id"], 8);
  // Currency identity is a matter of records, not codes: "Giro" and "Pocket" share one CHF record,
  // while --distinct-currency gave "Travel" its own with the same code and rate.
  EXPECT_EQ(accounts[0]["currency"]["id"], accounts[1]["currency"]["id"]);
  EXPECT_NE(accounts[0]["currency"]["id"], accounts[2]["currency"]["id"]);
  EXPECT_EQ(accounts[2]["currency"]["code"], "CHF");
  // Rates are strings in the JSON, so 0.0061 is compared digit for digit, without floating-point
  // rounding.
  EXPECT_EQ(accounts[0]["currency"]["rate"], "1.04");
  EXPECT_EQ(accounts[3]["currency"]["rate"], "0.0061");
  EXPECT_EQ(accounts[3]["ownerName"], "Ben");
  EXPECT_EQ(accounts[0]["id"].get<std::string>().rfind("lq-object:Account/", 0), 0u);
  EXPECT_EQ(listJson("accounts", {"--owner", "Ben"}).size(), 1u);

  json categories = listJson("categories");
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[1]["parent"]["name"], "Home");
  EXPECT_EQ(categories[1]["parent"]["id"], categories[0]["id"]);
  EXPECT_EQ(categories[2]["type"], "income");
  json payees = listJson("payees");
  ASSERT_EQ(payees.size(), 1u);
  EXPECT_EQ(payees[0]["last_used_category"]["id"], categories[1]["id"]);  // the first "Rent" in store order
  json tags = listJson("tags");
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0]["is_default"], false);
  EXPECT_EQ(tags[1]["is_default"], true);

  // Rate changes go through the currency; sharing accounts see it.
  ASSERT_EQ(lqStore({"add", "currency", "CHF", "1.05"}).exitCode, 0);
  // Adding a code that exists changes the rate of the shared record in place, so "Pocket" moves to
  // 1.05, while the separate record of "Travel" stays at 1.04.
  accounts = listJson("accounts");
  EXPECT_EQ(accounts[1]["currency"]["rate"], "1.05");
  EXPECT_EQ(accounts[2]["currency"]["rate"], "1.04");
  ASSERT_EQ(lqStore({"add", "currency", "CHF", "1.05", "--distinct"}).exitCode, 0);
  // --distinct makes a new record even though one with this code and rate is there: the shared
  // one, that of "Travel" and the new one make three.
  EXPECT_EQ(count("Currency", "code = 'CHF'"), "3");

  auto table = lqStore({"list", "accounts"});
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_EQ(table.out.rfind("NAME", 0), 0u) << table.out;
  EXPECT_NE(table.out.find("Pocket"), std::string::npos);

  // Transactions of the demo on both sides of a transfer go with their account.
  ASSERT_EQ(lqStore({"demo", "--force"}).exitCode, 0);
  // The key is fetched before the deletion, because afterwards no account row is left to find it
  // by name.
  std::string checking = sqlite(home.storeFile(), "SELECT uuid FROM Account WHERE name = 'Checking'");
  // Makes sure that there is a transfer into the account to begin with; otherwise the later count
  // of 0 would prove nothing about the receiving side.
  ASSERT_NE(count("Transaction_record", "destination_account = '" + checking + "'"), "0");
  auto deleted = lqStore({"delete", "account", "Checking"});
  ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_EQ(count("Account", "name = 'Checking'"), "0");
  EXPECT_EQ(count("Transaction_record", "account = '" + checking + "' OR destination_account = '" + checking + "'"),
            "0");
  EXPECT_EQ(sqlite(home.storeFile(), "PRAGMA foreign_key_check"), "");
  for (const auto& transaction : listJson("transactions")) EXPECT_NE(transaction["account"]["name"], "Checking");
}

TEST_F(LqStoreTest, HostileNamesAreStoredExactlyAndChangeNothingElse) {
  ASSERT_EQ(lqStore({"demo"}).exitCode, 0);
  const std::string tables = sqlite(home.storeFile(), "SELECT group_concat(name) FROM sqlite_master");
  const std::string accounts = count("Account");
  const std::vector<std::string> names = {
      "Robert'); DROP TABLE Account;--",
      "\" OR 1=1 --",
      "-starts-with-a-dash",
      std::string(10000, 'x'),
      "\xFF\xFEnot utf-8\xC3",
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",  // Hebrew and Arabic
      "\xD9\xA1\xD9\xA2\xD9\xA3 \xE0\xA5\xA7\xE0\xA5\xA8",  // Arabic-Indic and Devanagari digits
      "line\nbreak\x1B[31mred\x07",
      "%s%n%x {} $(rm -rf /)",
  };
  for (const auto& name : names) {
    // The "--" ends the options, so "-starts-with-a-dash" is taken as a name and not as an unknown
    // option.
    auto result = lqStore({"add", "payee", "--owner", "O'Brien", "--", name});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string hex;
    // Writes the name as hexadecimal digits, two per byte, so that no name needs quoting in the
    // SQL below: byte 0xFF becomes "FF" and 0x07 becomes "07". The loop variable is unsigned
    // because a negative char would give a negative index after the shift.
    for (unsigned char c : name) {
      static const char* digits = "0123456789ABCDEF";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    // The cast is needed since SQLite never treats a BLOB as equal to a TEXT value, even with the
    // same bytes.
    EXPECT_EQ(count("Transaction_payee", "name = CAST(X'" + hex + "' AS TEXT) AND ownerName = 'O''Brien'"), "1")
        << name.substr(0, 40);
    EXPECT_EQ(lqStore({"add", "payee", "--owner", "O'Brien", "--", name}).exitCode, 1) << "found again by its name";
  }
  EXPECT_EQ(sqlite(home.storeFile(), "SELECT group_concat(name) FROM sqlite_master"), tables);
  EXPECT_EQ(count("Account"), accounts);

  auto table = lqStore({"list", "payees", "--owner", "O'Brien"});
  ASSERT_EQ(table.exitCode, 0);
  EXPECT_EQ(table.out.find('\x1B'), std::string::npos) << "terminal escapes are shown, not sent";
  // Nine names and the header make ten lines. The name with a line break in it must not add
  // another, so the table has to show control characters in escaped form.
  EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), static_cast<long>(names.size() + 1));
  EXPECT_NE(table.out.find("\\xFF\\xFEnot utf-8\\xC3"), std::string::npos);
  // The size covers all nine names, but only some are compared by text: JSON has to be valid
  // Unicode, so the name with stray bytes cannot come back byte for byte.
  json listed = listJson("payees", {"--owner", "O'Brien"});
  ASSERT_EQ(listed.size(), names.size());
  EXPECT_EQ(listed[0]["name"], names[0]);
  EXPECT_EQ(listed[5]["name"], names[5]);
  EXPECT_EQ(listed[7]["name"], names[7]);
}

TEST_F(LqStoreTest, TwoProcessesAddingAtOnceLoseNothing) {
  ASSERT_EQ(lqStore({"init"}).exitCode, 0);
  const std::string program = lqStoreProgram();
  // Each script adds a tag and an account 25 times, every addition in a process of its own, so the
  // two loops compete for the store throughout. "set -e" ends the loop at the first failed
  // addition and passes the failure on as the exit code.
  auto script = [&](const std::string& owner) {
    return "set -e; i=0; while [ $i -lt 25 ]; do i=$((i+1)); '" + program + "' add tag \"Tag $i\" --owner " + owner +
           " >/dev/null; '" + program + "' add account \"" + owner + " $i\" --owner " + owner +
           " --currency EUR >/dev/null; done";
  };
  pid_t first = fork();
  // execlp returns only when it fails. The child must then leave through _exit, or it would carry
  // on with the rest of the test as a second copy of the test program.
  if (first == 0) execlp("sh", "sh", "-c", script("A").c_str(), nullptr), _exit(127);
  pid_t second = fork();
  if (second == 0) execlp("sh", "sh", "-c", script("B").c_str(), nullptr), _exit(127);
  // Both children have to be finished before the counts are taken. Two owners with 25 rounds each
  // must give 50 tags and 50 accounts; a lost or refused write would leave fewer.
  for (pid_t pid : {first, second}) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(count("Transaction_tag"), "50");
  EXPECT_EQ(count("Account"), "50");
  EXPECT_EQ(sqlite(home.storeFile(), "PRAGMA foreign_key_check"), "");
}

// [SECTION] Shared defaults

TEST_F(LqStoreTest, DefaultsSetAndGetRoundTripThroughTheSuiteFile) {
  // There is no defaults file yet, so this also shows that a missing file is no error: every key
  // is listed, in a fixed order, as false.
  auto all = lqStore({"defaults", "get"});
  ASSERT_EQ(all.exitCode, 0);
  EXPECT_EQ(all.out,
            "pendingStatusShouldBeDisplayed false\ntagsEnabledToUse false\nCreateUnclearedTransactionsByDefault "
            "false\nDatePickerShouldNotHaveTime false\nextraOptionsExpandedByDefault false\n");

  ASSERT_EQ(lqStore({"defaults", "set", "tagsEnabledToUse", "true"}).exitCode, 0);
  ASSERT_EQ(lqStore({"defaults", "set", "DatePickerShouldNotHaveTime", "true"}).exitCode, 0);
  // Set to true and then to false, the key must stay in the file with the value false and not be
  // removed, which the comparison of the whole JSON object below relies on.
  ASSERT_EQ(lqStore({"defaults", "set", "DatePickerShouldNotHaveTime", "false"}).exitCode, 0);
  EXPECT_EQ(lqStore({"defaults", "get", "tagsEnabledToUse"}).out, "true\n");
  EXPECT_EQ(lqStore({"defaults", "get", "DatePickerShouldNotHaveTime"}).out, "false\n");
  // Reads the suite in the test's own process through UserDefaults, to show that a value written
  // by the program reaches other users of that class.
  EXPECT_TRUE(UserDefaults(AppGroupSuiteName).boolForKey("tagsEnabledToUse"));

  json file = json::parse(readWhole(home.defaultsFile()), nullptr, false);
  EXPECT_EQ(file, json({{"tagsEnabledToUse", true}, {"DatePickerShouldNotHaveTime", false}}));
  // The mode must be exactly 0600, readable and writable by the owner alone.
  EXPECT_EQ(std::filesystem::status(home.defaultsFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A file a person broke is left for them to repair.
  std::ofstream(home.defaultsFile()) << "{ not json";
  // Writing the one key would mean replacing a file that could not be understood, so the command
  // refuses. Reading still works, but the key that was true before now reads false.
  auto refused = lqStore({"defaults", "set", "tagsEnabledToUse", "false"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(readWhole(home.defaultsFile()), "{ not json");
  EXPECT_EQ(lqStore({"defaults", "get", "tagsEnabledToUse"}).out, "false\n");
}

TEST_F(LqStoreTest, DefaultsGetSaysWhyAFileMakesKeysReadFalse) {
  const std::string allFalse =
      "pendingStatusShouldBeDisplayed false\ntagsEnabledToUse false\nCreateUnclearedTransactionsByDefault "
      "false\nDatePickerShouldNotHaveTime false\nextraOptionsExpandedByDefault false\n";
  struct Case {
    const char* contents;  // nullptr: a directory in the file's place
    std::string out;       // of "defaults get"
    std::string err;       // a fragment; empty: nothing at all
  };
  // The rows go from a missing closing brace through a wrong top-level type and an unreadable path
  // to a single bad value. The string "true" is not accepted as a boolean. An unknown key such as
  // "colour" is passed over in silence, as the last row shows with its empty error text.
  const Case cases[] = {
      {"{ \"tagsEnabledToUse\": true ", allFalse, "is not valid JSON; every key reads false"},
      {"[true]", allFalse, "is not a JSON object; every key reads false"},
      {nullptr, allFalse, "cannot be read"},
      {"{\"tagsEnabledToUse\": \"true\", \"colour\": 1}", allFalse,
       "tagsEnabledToUse in the defaults file " + home.defaultsFile().string() + " is \"true\", not true or false"},
      {"{\"tagsEnabledToUse\": true, \"colour\": \"red\"}",
       "pendingStatusShouldBeDisplayed false\ntagsEnabledToUse true\nCreateUnclearedTransactionsByDefault "
       "false\nDatePickerShouldNotHaveTime false\nextraOptionsExpandedByDefault false\n",
       ""},
  };
  for (const auto& c : cases) {
    // remove_all is used because the previous row may have left a directory where this one needs a
    // file.
    std::filesystem::remove_all(home.defaultsFile());
    std::filesystem::create_directories(home.defaultsFile().parent_path());
    if (c.contents)
      std::ofstream(home.defaultsFile()) << c.contents;
    else
      std::filesystem::create_directory(home.defaultsFile());
    std::string shown = c.contents ? c.contents : "(a directory)";
    auto all = lqStore({"defaults", "get"});
    // A damaged file is reported on the error stream only. The exit code stays 0 and the output
    // stays complete, so a script reading the values still gets one for each key.
    EXPECT_EQ(all.exitCode, 0) << shown;
    EXPECT_EQ(all.out, c.out) << shown;
    if (c.err.empty()) {
      EXPECT_EQ(all.err, "") << shown;
      continue;
    }
    // One line naming the file, however many keys it spoils.
    EXPECT_EQ(all.err.rfind("lq-store: ", 0), 0u) << all.err;
    EXPECT_EQ(std::count(all.err.begin(), all.err.end(), '\n'), 1) << all.err;
    EXPECT_NE(all.err.find(home.defaultsFile().string()), std::string::npos) << all.err;
    EXPECT_NE(all.err.find(c.err), std::string::npos) << all.err;
    auto one = lqStore({"defaults", "get", "tagsEnabledToUse"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.out, "false\n");
    // Asking for one key gives the same message as asking for all. That holds in each row that
    // gets this far, because tagsEnabledToUse is among the affected keys in all of them.
    EXPECT_EQ(one.err, all.err) << shown;
  }
}

// [SECTION] Amounts and their currencies

TEST_F(LqStoreTest, TransactionsShowEachAmountInItsAccountsCurrency) {
  ASSERT_EQ(lqStore({"demo"}).exitCode, 0);
  // Both sides of the demo's cross-currency transfer: 100 from US Card (USD), 92 into Checking (EUR).
  json transfer;
  for (const auto& transaction : listJson("transactions"))
    if (transaction["type"] == "transfer" && transaction["account"]["name"] == "US Card" &&
        transaction["destination_account"]["name"] == "Checking")
      transfer = transaction;
  // If no transaction matched, the variable is still JSON null, and the test stops here before it
  // indexes into it.
  ASSERT_TRUE(transfer.is_object());
  // Each side carries its own amount and currency: 100 leaves in USD and 92 arrives in EUR, with
  // no conversion left to the reader of the list.
  EXPECT_EQ(transfer["amount"], "100");
  EXPECT_EQ(transfer["currency"]["code"], "USD");
  EXPECT_EQ(transfer["destination_amount"], "92");
  EXPECT_EQ(transfer["destination_currency"]["code"], "EUR");
  EXPECT_EQ(transfer["destination_currency"]["rate"], "1");

  auto table = lqStore({"list", "transactions"});
  ASSERT_EQ(table.exitCode, 0);
  std::istringstream lines(table.out);
  std::string line;
  std::vector<std::string> found;
  while (std::getline(lines, line)) {
    // A transfer names both accounts on one line, so that line must show both amounts, each with
    // the currency of its own account.
    if (line.find("US Card") != std::string::npos && line.find("Checking") != std::string::npos) {
      EXPECT_NE(line.find("100 USD"), std::string::npos) << line;
      EXPECT_NE(line.find("92 EUR"), std::string::npos) << line;
      found.emplace_back("transfer");
    }
    if (line.find("Sterling") != std::string::npos) {
      EXPECT_NE(line.find("189 GBP"), std::string::npos) << line;
      found.emplace_back("expense");
    }
  }
  // Comparing the collected words checks number and order at once: exactly one such transfer line,
  // followed by exactly one line for "Sterling". Without it, a table lacking these rows would
  // pass, since the checks in the loop would never run.
  EXPECT_EQ(found, (std::vector<std::string>{"transfer", "expense"})) << table.out;
}

}  // namespace
}  // namespace lq::test
