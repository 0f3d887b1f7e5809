// Fuzzes the headless host's script language against the real widget: any
// text runs without a crash or a hang and either runs to its end or stops at
// a line the text has, with a message. The host starts once per process on a
// small store in temporary XDG directories; after each input the form is
// cancelled, so the next input starts from the collapsed widget.
#include <stdlib.h>
#include <unicode/locid.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "corekit/LQStoreSchema.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzStore.h"
#include "hosts/common/ExtensionHost.h"
#include "hosts/script/Script.h"
#include "lq/Identifiers.h"
#include "platform/base/Decimal.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/objectstore/PersistentStore.h"
#include "platform/system/ProcessInfo.h"
#include "platform/system/UserDefaultsWriter.h"
#include "platform/ui/ClassRegistry.h"
#include "widget/controller/WidgetClasses.h"

namespace {

using namespace lq;
namespace fs = std::filesystem;

// Two owners' accounts in two currencies, a parent and a child category, a
// used description, payees and tags: enough for every row of the form.
void seed(const fs::path& file) {
  auto store = PersistentStore::open(file, LQStoreSchema());
  auto context = ObjectContext::makeMainQueueContext(store);
  namespace A = LQAttribute;
  namespace E = LQEntity;
  using S = std::string;
  using I = std::int64_t;
  auto insert = [&](const char* entity, const ValueDictionary& values) {
    return fuzz::insertOrTrap(*context, entity, values);
  };
  auto eur = insert(E::Currency, {{A::code, S("EUR")}, {A::rate, *Decimal::fromString("1")}});
  auto usd = insert(E::Currency, {{A::code, S("USD")}, {A::rate, *Decimal::fromString("0.9")}});
  auto wallet =
      insert(E::Account, {{A::name, S("Wallet")}, {A::ownerName, S("Ann")}, {A::sort_id, I(1)}, {A::currency, eur}});
  insert(E::Account, {{A::name, S("Checking")}, {A::ownerName, S("Ann")}, {A::sort_id, I(2)}, {A::currency, eur}});
  insert(E::Account, {{A::name, S("Savings USD")}, {A::ownerName, S("Ann")}, {A::sort_id, I(3)}, {A::currency, usd}});
  insert(E::Account, {{A::name, S("Bob's Card")}, {A::ownerName, S("Bob")}, {A::sort_id, I(4)}, {A::currency, eur}});
  auto food =
      insert(E::Category, {{A::name, S("Food")}, {A::type, LQTransactionTypeExpense}, {A::ownerName, S("Ann")}});
  insert(E::Category,
         {{A::name, S("Groceries")}, {A::type, LQTransactionTypeExpense}, {A::ownerName, S("Ann")}, {A::parent, food}});
  insert(E::Category, {{A::name, S("Salary")}, {A::type, LQTransactionTypeIncome}, {A::ownerName, S("Ann")}});
  auto lunch =
      insert(E::Description, {{A::name, S("Lunch")}, {A::type, LQTransactionTypeExpense}, {A::ownerName, S("Ann")}});
  insert(E::Payee, {{A::name, S("Bakery")}, {A::ownerName, S("Ann")}});
  insert(E::Payee, {{A::name, S("Corner Shop")}, {A::ownerName, S("Ann")}, {A::last_used_category, food}});
  insert(E::Tag, {{A::name, S("Personal")}, {A::ownerName, S("Ann")}, {A::is_default, false}});
  insert(E::Tag, {{A::name, S("Work")}, {A::ownerName, S("Ann")}, {A::is_default, true}});
  insert(E::Transaction, {{A::account, wallet},
                          {A::description, lunch},
                          {A::type, LQTransactionTypeExpense},
                          {A::amount, *Decimal::fromString("12.5")},
                          {A::date, Date{}}});
  if (!context->save()) __builtin_trap();
}

std::unique_ptr<ExtensionHost> startHost() {
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "lq-fuzz-script-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  fs::path dir = pattern;
  static fs::path made = dir;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(made, ignored);
  });
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  // No session bus: a save's notice and the running-application query give up at once.
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("LQ_RESOURCE_DIR", LQ_BINARY_DIR "/share/lqtoday", 1);
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  ProcessInfo::processInfo().setOperatingSystemVersionOverride("14.5");
  LQDataCloudController::sharedManager().setStorePath(*LQDataCloudController::defaultStorePath());
  seed(LQDataCloudController::sharedManager().storePath());
  // Every row of the form shown: tags, the cleared box, the extra options.
  for (const char* key : {"tagsEnabledToUse", "pendingStatusShouldBeDisplayed"}) {
    if (!writeDefaultsBool(AppGroupSuiteName, key, true).ok) __builtin_trap();
  }
  registerWidgetClasses(ClassRegistry::shared());
  std::string error;
  auto host = ExtensionHost::start(HostOptions{}, ClassRegistry::shared(), error);
  if (!host) __builtin_trap();
  host->controller().setStatusHandler([](const WidgetStatus&) {});
  return host;
}

// The lines runScript reads from the text: what getline splits off.
std::int64_t lineCount(std::string_view text) {
  auto newlines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  return newlines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

// fontconfig keeps its configuration for the life of the process (as
// tests/lsan.supp says for the suite); the layout's fonts load it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<ExtensionHost> host = startHost();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream input(text);
  std::ostream discard(nullptr);  // dumps are made, their text dropped
  ScriptResult result = runScript(input, discard, *host);
  if (!result.ok) {
    fuzz::check(result.line >= 1 && result.line <= lineCount(text));
    fuzz::check(!result.message.empty());
  }
  // Back to the collapsed widget for the next input; the click fails when it is collapsed.
  (void)host->click("cancelButton");
  fuzz::check(host->waitUntilIdle());
  return 0;
}
