// The controller's part of the host's state dump.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/WidgetTestSupport.h"

namespace lq {
namespace {

using test::WidgetTest;

TEST_F(WidgetTest, DumpReportsTheFormStateAndAccounts) {
  startWidget();
  open();
  chooseType(LQTransactionTypeIncome);
  typeInto("sourceAmountTextField", "42");
  auto dump = nlohmann::json::parse(host().stateJSON());
  const auto& c = dump.at("controller");
  // Choosing the income type put the form in this mode. The dump carries it as a bare number, so
  // renumbering the view modes changes what the host prints.
  EXPECT_EQ(c.at("viewMode"), 2);
  EXPECT_EQ(c.at("sourceAmountValue"), "42");
  for (const char* key :
       {"destinationAmountValue", "descriptionValue", "categoryValue", "payeeValue", "tagValue", "transaction_notes"}) {
    EXPECT_EQ(c.at(key), "") << key;
  }
  // The expected text goes through the store's own date conversion, so the test needs no fixed
  // clock.
  EXPECT_EQ(c.at("transaction_date"), dateToStoreText(api().transaction_date()));
  EXPECT_EQ(c.at("pendingTransaction"), false);
  // The test chooses no account: these are the defaults, the first and second items of the account
  // list.
  EXPECT_EQ(c.at("sourceAccount"), seeded().wallet.uriRepresentation());
  EXPECT_EQ(c.at("destinationAccount"), seeded().checking.uriRepresentation());
  EXPECT_EQ(c.at("sourceAccountName"), "Wallet");
  EXPECT_EQ(c.at("cloudUpdatesDisabled"), false);
  EXPECT_EQ(c.at("extraOptionsPanelOpen"), false);
  EXPECT_EQ(c.at("runningOldVersion"), false);
}

}  // namespace
}  // namespace lq
