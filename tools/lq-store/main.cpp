// Implements lq-store's command line: the grammar, its help texts and the
// dispatch of each command to the store, the defaults suite or the bus.
#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "corekit/LQDataCloudController.h"
#include "lq/Identifiers.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/UserDefaultsWriter.h"
#include "tools/lq-store/Demo.h"
#include "tools/lq-store/Editing.h"
#include "tools/lq-store/Listen.h"
#include "tools/lq-store/Listing.h"
#include "tools/lq-store/Output.h"

namespace {

using namespace lq;
using namespace lq::tool;

// The five keys of the shared defaults suite that the widget reads.
constexpr std::array<const char*, 5> DefaultsKeys = {"pendingStatusShouldBeDisplayed", "tagsEnabledToUse",
                                                     "CreateUnclearedTransactionsByDefault",
                                                     "DatePickerShouldNotHaveTime", "extraOptionsExpandedByDefault"};

// Compares the text exactly, so a key in different letter case is unknown.
bool isDefaultsKey(const std::string& key) {
  for (const char* known : DefaultsKeys)
    if (key == known) return true;
  return false;
}

// Built from the same array that isDefaultsKey searches, so the help and the error message name
// exactly the keys that are accepted.
std::string defaultsKeyList() {
  std::string list;
  for (const char* key : DefaultsKeys) list += std::string(list.empty() ? "" : ", ") + key;
  return list;
}

// Everything the command line can say, filled in by the parser.
struct Arguments {
  // Empty means that --store was not given; run refuses an explicitly empty value before anything
  // reads this.
  std::string storePath;
  bool json = false;
  // Unset means no owner filter for list. The account, category, payee and tag commands make
  // --owner required, which is why addRecord can dereference it.
  std::optional<std::string> owner;
  // demo
  int scale = 1;
  bool force = false;
  // add / delete
  std::string name, code, rate, type, parent, lastCategory, currencyRate;
  std::optional<std::int64_t> sortID;
  // Serves both --distinct of add currency and --distinct-currency of add account. One run parses
  // a single command, so the two cannot meet.
  bool distinct = false, isDefault = false;
  // list
  std::string kind;
  // defaults
  std::string key, value;
  // listen
  std::optional<std::size_t> count;
  // May hold a fraction of a second; dispatch turns it into whole milliseconds.
  std::optional<double> timeoutSeconds;
  bool asMainApp = false;
};

// Gives nothing for text that is no decimal as well as for zero and negative values, so callers
// need one test: "0.92" passes, while "0" and "-1" do not.
std::optional<Decimal> positiveDecimal(const std::string& text) {
  auto value = Decimal::fromString(text);
  if (!value || value->isNegative() || value->isZero()) return std::nullopt;
  return value;
}

// How a command uses the store file: only init and demo make one, so that a
// mistyped path is reported rather than answered from a new, empty store.
enum class StoreUse { Create, Change, Read };

// Settles the path, checks that the file exists where the use demands it, opens the context and
// only then runs the work. Each failure on the way returns early, so the work can rely on a
// context that is not null.
Outcome withStore(const Arguments& arguments, StoreUse use,
                  const std::function<Outcome(const std::shared_ptr<ObjectContext>&)>& work) {
  auto& manager = LQDataCloudController::sharedManager();
  if (!arguments.storePath.empty()) {
    // Must come before storePath() is asked below, or the path checked would not be the one given
    // on the command line.
    manager.setStorePath(arguments.storePath);
  } else if (!LQDataCloudController::defaultStorePath()) {
    return Outcome::failure("no home directory for the store; set HOME or XDG_DATA_HOME, or give --store PATH");
  }
  std::filesystem::path path = manager.storePath();
  if (use != StoreUse::Create) {
    struct stat info {};
    // stat follows symbolic links, so a link whose target is gone counts as no store.
    if (::stat(path.c_str(), &info) != 0) {
      // ENOTDIR means that a part of the path is a file and not a directory, so no store can be
      // there either. Other errors, such as a refused permission, say nothing about whether the
      // store exists and are reported with the system's own text.
      if (errno == ENOENT || errno == ENOTDIR)
        return Outcome::failure("no store at " + printable(path.string()) +
                                "; create one with \"lq-store init\" (or \"lq-store demo\")");
      return Outcome::failure("cannot reach the store at " + printable(path.string()) + ": " + std::strerror(errno));
    }
  }
  std::string problem;
  // Listing takes the read-only opening, which is handed the path directly. Create and Change
  // share the other one, since the check above has already told them apart.
  auto context = use == StoreUse::Read ? openStoreContextReadOnly(path, problem) : openStoreContext(problem);
  if (!context) return Outcome::failure(problem);
  return work(context);
}

// Serves both get and set. The key is checked first, so an unknown one is answered as bad
// arguments before the defaults are touched; an empty key is how get asks for the whole list.
Outcome defaultsCommand(const Arguments& arguments, bool set) {
  if (!arguments.key.empty() && !isDefaultsKey(arguments.key))
    return Outcome::badArguments("unknown defaults key \"" + printable(arguments.key) + "\"; the keys are " +
                                 defaultsKeyList());
  UserDefaults defaults(AppGroupSuiteName);
  if (!set) {
    // What the widget reads, and why a value a person wrote does not count.
    Outcome outcome;
    auto read = [&](const std::string& key) {
      // The problem is asked for apart from the value, so a value that does not count still yields
      // the answer the widget would see, with the reason as a warning and exit code 0.
      auto problem = defaults.problemReading(key);
      // Compares with the last warning only, which is enough when one problem affects neighbouring
      // keys: five keys reporting the same text leave one warning, not five.
      if (problem && (outcome.warnings.empty() || outcome.warnings.back() != printable(*problem)))
        outcome.warnings.push_back(printable(*problem));
      return std::string(defaults.boolForKey(key) ? "true" : "false");
    };
    // A single key answers the bare value, which suits a script; the full list below puts the key
    // before each value.
    if (!arguments.key.empty()) {
      outcome.message = read(arguments.key);
      return outcome;
    }
    // The line break goes before each entry but the first, because report adds the final one.
    for (const char* key : DefaultsKeys)
      outcome.message += std::string(outcome.message.empty() ? "" : "\n") + key + " " + read(key);
    return outcome;
  }
  // Only these two spellings pass, so "TRUE" and "1" are refused. The comparison with "true" in
  // the write below therefore cannot turn a mistyped word into false.
  if (arguments.value != "true" && arguments.value != "false")
    return Outcome::badArguments("a defaults value is true or false, not \"" + printable(arguments.value) + "\"");
  auto written = writeDefaultsBool(AppGroupSuiteName, arguments.key, arguments.value == "true");
  if (!written.ok) return Outcome::failure("cannot write the defaults: " + written.message);
  return Outcome::success();
}

// The commands a parsed line may name; each is asked whether it was parsed.
struct Commands {
  // These pointers are owned by the CLI::App they were added to and hold only as long as it lives.
  CLI::App* init = nullptr;
  CLI::App* demo = nullptr;
  CLI::App* addCurrency = nullptr;
  CLI::App* addAccount = nullptr;
  CLI::App* addCategory = nullptr;
  CLI::App* addPayee = nullptr;
  CLI::App* addTag = nullptr;
  CLI::App* deleteAccount = nullptr;
  CLI::App* list = nullptr;
  CLI::App* defaultsGet = nullptr;
  CLI::App* defaultsSet = nullptr;
  CLI::App* listen = nullptr;
};

// Binds each option to a field of the arguments by reference, so that object must outlive the
// parsing. Several commands bind the same field, such as the name, which works because just one of
// them is parsed in a run.
void declareAddCommands(CLI::App& app, Arguments& a, Commands& commands) {
  auto* add = app.add_subcommand("add",
                                 "Add a record; names are taken exactly as given ('--' before a name "
                                 "that starts with '-')");
  // Exactly one kind of record must follow: "add" alone is an error, and so is naming two.
  add->require_subcommand(1, 1);
  auto* addCurrency = add->add_subcommand("currency", "Add a currency, or set the rate of the existing one");
  addCurrency->add_option("code", a.code, "Currency code, e.g. EUR")->required();
  addCurrency->add_option("rate", a.rate, "Worth of one unit in the common reference unit, e.g. 0.92")->required();
  addCurrency->add_flag("--distinct", a.distinct, "A new record even when one of that code exists");
  commands.addCurrency = addCurrency;

  auto* addAccount = add->add_subcommand("account", "Add an account");
  addAccount->add_option("name", a.name, "Account name (unique)")->required();
  addAccount->add_option("--owner", a.owner, "Owner name")->required();
  // Lands in the same field as the positional code of add currency.
  addAccount->add_option("--currency", a.code, "Currency code; the existing record of that code is shared")->required();
  // Kept as text rather than a number, so that addRecord can convert it with positiveDecimal and
  // quote the person's own words when it fails.
  addAccount->add_option("--rate", a.currencyRate, "Rate of a new currency record (default 1)");
  // Stays unset when not given, which leaves the choice of position to addAccount.
  addAccount->add_option("--sort-id", a.sortID, "Position in the account lists (default: after the last)");
  addAccount->add_flag("--distinct-currency", a.distinct, "A currency record of its own, even when the code exists");
  commands.addAccount = addAccount;

  auto* addCategory = add->add_subcommand("category", "Add a category");
  // The type is limited to three words here, so addRecord can dereference the result of
  // transactionTypeFromName without a test.
  addCategory->add_option("name", a.name, "Category name")->required();
  addCategory->add_option("--type", a.type, "expense, income or transfer")
      ->required()
      ->check(CLI::IsMember({"expense", "income", "transfer"}));
  addCategory->add_option("--owner", a.owner, "Owner name")->required();
  addCategory->add_option("--parent", a.parent, "The owner's category of the same type to put it under");
  commands.addCategory = addCategory;

  auto* addPayee = add->add_subcommand("payee", "Add a payee");
  addPayee->add_option("name", a.name, "Payee name")->required();
  addPayee->add_option("--owner", a.owner, "Owner name")->required();
  addPayee->add_option("--last-category", a.lastCategory, "The owner's category that the payee suggests");
  commands.addPayee = addPayee;

  auto* addTag = add->add_subcommand("tag", "Add a tag");
  addTag->add_option("name", a.name, "Tag name")->required();
  addTag->add_option("--owner", a.owner, "Owner name")->required();
  addTag->add_flag("--default", a.isDefault, "Make it the owner's default tag");
  commands.addTag = addTag;
}

// The grammar, in the order the help lists the commands; the parsed values land in `a`.
Commands declareCommands(CLI::App& app, Arguments& a) {
  Commands commands;
  // One command per run. dispatch depends on this, since it stops at the first command it finds
  // parsed.
  app.require_subcommand(1, 1);
  app.add_option("--store", a.storePath, "The store file (default: the shared store under $XDG_DATA_HOME)");
  app.failure_message([](const CLI::App* app, const CLI::Error& e) {
    // A mistyped command otherwise reads as "a subcommand is required".
    std::string what = e.what();
    // Passing true also collects what the subcommands left over, so a wrong word after "add" is
    // found as well as one in first place.
    auto extras = app->remaining(true);
    // With "lq-store lst" no command is recognised and "lst" is left over, so the message names
    // that word. With nothing left over, the parser's own message stands.
    if (e.get_name() == "RequiredError" && !extras.empty())
      what = "unknown command or argument \"" + printable(extras.front()) + "\"";
    return "lq-store: " + what + "\nRun with --help for more information.\n";
  });

  commands.init = app.add_subcommand("init", "Create an empty store (nothing changes when it exists)");

  auto* demo = app.add_subcommand("demo", "Write the demo records into an empty store");
  // The range check keeps zero, negative and too large scales from reaching writeDemo; without the
  // option the scale stays 1.
  demo->add_option("--scale", a.scale, "1: the ordinary demo; N: about N/100 of 500,000 transactions and the rest")
      ->check(CLI::Range(1, MaximumDemoScale));
  demo->add_flag("--force", a.force, "Replace whatever the store holds");
  commands.demo = demo;

  declareAddCommands(app, a, commands);

  auto* remove = app.add_subcommand("delete", "Delete a record");
  remove->require_subcommand(1, 1);
  commands.deleteAccount = remove->add_subcommand("account", "Delete an account and its transactions");
  commands.deleteAccount->add_option("name", a.name, "Account name")->required();

  auto* list = app.add_subcommand("list", "List records as a table, or as JSON");
  list->add_option("kind", a.kind, "accounts, categories, payees, tags, descriptions or transactions")
      ->required()
      ->check(CLI::IsMember({"accounts", "categories", "payees", "tags", "descriptions", "transactions"}));
  // Optional here, unlike in the add commands.
  list->add_option("--owner", a.owner, "Only this owner's records");
  list->add_flag("--json", a.json, "A JSON array, with record identifiers");
  commands.list = list;

  auto* defaults = app.add_subcommand("defaults", "Read or write the shared defaults (" + defaultsKeyList() + ")");
  defaults->require_subcommand(1, 1);
  commands.defaultsGet = defaults->add_subcommand("get", "Print a key's value (every key's without KEY)");
  // Not required: leaving it out keeps the key empty, which defaultsCommand answers with every
  // key.
  commands.defaultsGet->add_option("key", a.key, "One of the five keys");
  commands.defaultsSet = defaults->add_subcommand("set", "Set a key to true or false");
  commands.defaultsSet->add_option("key", a.key, "One of the five keys")->required();
  commands.defaultsSet->add_option("value", a.value, "true or false")->required();

  auto* listen = app.add_subcommand("listen", "Print the widget's notices as they arrive: name<TAB>object");
  // A count of 0 is refused here; in listen it would be reached before a single notice had been
  // heard.
  listen->add_option("--count", a.count, "Stop after N notices")->check(CLI::PositiveNumber);
  listen->add_option("--timeout", a.timeoutSeconds, "Stop after SECONDS (a failure when --count is not reached)")
      ->check(CLI::PositiveNumber);
  listen->add_flag("--as-main-app", a.asMainApp,
                   std::string("Own ") + MainAppBundleIdentifier + " on the session bus meanwhile");
  commands.listen = listen;
  return commands;
}

// The add commands check what the grammar cannot (empty names, rates) before
// the store is opened. Nothing when the parsed command is not one of them.
std::optional<Outcome> addRecord(const Commands& commands, const Arguments& a) {
  // At most one of these tests can hold. Each branch finishes its argument checks before
  // withStore, so bad arguments answer exit code 2 without touching the file.
  if (commands.addCurrency->parsed()) {
    // Converted before the code is checked, but reported after it: when both are wrong, the person
    // hears about the empty code first.
    auto rate = positiveDecimal(a.rate);
    if (a.code.empty()) return Outcome::badArguments("a currency code must not be empty");
    if (!rate)
      return Outcome::badArguments("a rate is a decimal number above 0 such as 0.92, not \"" + printable(a.rate) +
                                   "\"");
    return withStore(a, StoreUse::Change,
                     [&](const auto& context) { return tool::addCurrency(context, a.code, *rate, a.distinct); });
  }
  if (commands.addAccount->parsed()) {
    NewAccount account{a.name, a.owner.value_or(""), a.code, std::nullopt, a.sortID, a.distinct};
    // An unset rate can mean not given or not valid. The text itself tells the two apart below, so
    // a bad rate is refused and does not quietly become the default of 1.
    if (!a.currencyRate.empty()) account.rate = positiveDecimal(a.currencyRate);
    if (a.name.empty() || a.code.empty()) return Outcome::badArguments("an account needs a name and a currency code");
    if (!a.currencyRate.empty() && !account.rate)
      return Outcome::badArguments("a rate is a decimal number above 0 such as 0.92, not \"" +
                                   printable(a.currencyRate) + "\"");
    return withStore(a, StoreUse::Change, [&](const auto& context) { return tool::addAccount(context, account); });
  }
  if (commands.addCategory->parsed()) {
    std::optional<std::string> parent;
    // Asks whether the option was given, not whether its text is empty. With --parent "" an empty
    // name is passed on to be looked up, instead of the category being added without a parent.
    if (commands.addCategory->count("--parent")) parent = a.parent;
    if (a.name.empty()) return Outcome::badArguments("a category needs a name");
    return withStore(a, StoreUse::Change, [&](const auto& context) {
      // Both dereferences rest on the grammar: the type is required and one of the known words,
      // and the owner is required.
      return tool::addCategory(context, a.name, *transactionTypeFromName(a.type), *a.owner, parent);
    });
  }
  if (commands.addPayee->parsed()) {
    std::optional<std::string> lastCategory;
    // As with --parent, a given but empty name is passed on as a name and not taken for a missing
    // option.
    if (commands.addPayee->count("--last-category")) lastCategory = a.lastCategory;
    if (a.name.empty()) return Outcome::badArguments("a payee needs a name");
    return withStore(a, StoreUse::Change,
                     [&](const auto& context) { return tool::addPayee(context, a.name, *a.owner, lastCategory); });
  }
  if (commands.addTag->parsed()) {
    if (a.name.empty()) return Outcome::badArguments("a tag needs a name");
    return withStore(a, StoreUse::Change,
                     [&](const auto& context) { return tool::addTag(context, a.name, *a.owner, a.isDefault); });
  }
  // Tells dispatch to go on with the remaining commands.
  return std::nullopt;
}

Outcome dispatch(const Commands& commands, const Arguments& a) {
  if (commands.init->parsed()) {
    // The work has nothing left to do: withStore has opened the store by the time it runs, so it
    // just reports the path.
    return withStore(a, StoreUse::Create, [](const auto&) {
      return Outcome::success("the store is ready at " + LQDataCloudController::sharedManager().storePath().string());
    });
  }
  if (commands.demo->parsed())
    return withStore(a, StoreUse::Create, [&](const auto& context) { return writeDemo(context, a.scale, a.force); });
  // Tests whether an add command was handled, not whether it succeeded; a failed add is returned
  // here too.
  if (auto added = addRecord(commands, a)) return *added;
  if (commands.deleteAccount->parsed())
    return withStore(a, StoreUse::Change, [&](const auto& context) { return tool::deleteAccount(context, a.name); });
  if (commands.list->parsed()) {
    return withStore(a, StoreUse::Read, [&](const auto& context) {
      // The records go straight to standard output while the listing runs, and the outcome is
      // reported after them. The kind can be dereferenced because the grammar admits only the
      // listed words.
      return tool::list(context, *listKindFromName(a.kind), a.owner, a.json, std::cout);
    });
  }
  // The flag is true for set and false for get, and picks the half of defaultsCommand to run.
  if (commands.defaultsGet->parsed() || commands.defaultsSet->parsed())
    return defaultsCommand(a, commands.defaultsSet->parsed());
  if (commands.listen->parsed()) {
    ListenOptions options;
    options.count = a.count;
    // 1.5 seconds become 1500 milliseconds; anything finer than a millisecond is cut off by the
    // cast.
    if (a.timeoutSeconds)
      options.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(*a.timeoutSeconds * 1000));
    options.asMainApp = a.asMainApp;
    return tool::listen(options);
  }
  // Reached only if no command was parsed, which the grammar rules out; it would be a silent
  // success.
  return Outcome{};
}

int run(int argc, char** argv) {
  // Declared before the app, whose options hold references into it.
  Arguments a;
  CLI::App app{
      "The shared store's keeper: creates, fills and lists the store the widget writes into, sets the "
      "shared defaults and listens for the widget's notices, as the main application would.",
      "lq-store"};
  Commands commands = declareCommands(app, a);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Prints the help or the failure message and answers the library's own code, which is 0 for
    // --help. Every other code is folded into 2, so scripts need to know just the program's three
    // exit codes.
    int code = app.exit(e);
    return code == 0 ? ExitSuccess : ExitBadArguments;
  }
  // An empty value would fall back to the shared store, which the person did not name.
  if (app.count("--store") > 0 && a.storePath.empty())
    return report(Outcome::badArguments("--store needs a file path, not an empty text"));
  // The single place where a command's outcome is printed and becomes the exit code.
  return report(dispatch(commands, a));
}

}  // namespace

int main(int argc, char** argv) {
  // The parser's library reports through exceptions; none may end the program unexplained.
  try {
    // Parse errors are dealt with inside run, so what is caught here comes from elsewhere, such as
    // a file system or memory error during a command. It ends with exit code 1.
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "lq-store: " << e.what() << '\n';
    return ExitFailed;
  }
}
