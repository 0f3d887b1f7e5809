// The real widget on a seeded store, as the reliability tests drive it: a
// completion-notice counter on the session bus, entering one tagged
// transaction, and reading back how often a tag reached the file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/system/DistributedNotificationCenter.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/NoticeCounter.h"
#include "tests/support/WidgetTestSupport.h"
#include "widget/store/SaveRoad.h"

namespace lq::test {

// Counts every completion notice on the bus: for a private bus daemon that only
// this test posts to (the shared bus needs test::OwnNoticeCounter).
class NoticeCounter {
 public:
  NoticeCounter() {
    observer_ = DistributedNotificationObserver::observe(
        [this](const DistributedNotification& notice) {
          if (notice.object == WidgetBundleIdentifier) ++count_;
        },
        std::string(CompletedTransactionNotificationName));
    EXPECT_TRUE(observer_) << "no session bus: run the tests inside dbus-run-session";
  }
  int settle(int expected) { return settleNotices(observer_.get(), count_, expected); }

 private:
  std::unique_ptr<DistributedNotificationObserver> observer_;
  int count_ = 0;
};

// How one tagged entry stands in the file: its description, its category and
// its transaction rows. Whole means all three once or none at all.
struct TagInFile {
  long long descriptions = 0, categories = 0, transactions = 0;
  bool absent() const { return descriptions == 0 && categories == 0 && transactions == 0; }
  bool once() const { return descriptions == 1 && categories == 1 && transactions == 1; }
  bool whole() const { return absent() || once(); }
};

inline TagInFile tagInFile(StoreInspector& file, const std::string& tag) {
  TagInFile t;
  t.descriptions = file.number("SELECT count(*) FROM Transaction_description WHERE name = ?", tag);
  t.categories = file.number("SELECT count(*) FROM Transaction_category WHERE name = 'c-' || ?", tag);
  t.transactions = file.number(
      "SELECT count(*) FROM Transaction_record r JOIN Transaction_description d ON d.uuid = r.description "
      "JOIN Transaction_category c ON c.uuid = r.category AND c.name = 'c-' || d.name WHERE d.name = ?",
      tag);
  return t;
}

class ReliabilityWidgetTest : public WidgetTest {
 protected:
  std::shared_ptr<SaveRoad> road() { return SaveRoad::of(widget()); }

  // Opens the form and enters an expense tagged `tag`: amount, the tag as
  // description, and a new category "c-<tag>". Done is not pressed.
  // Texts are pasted, one insertion per field, to keep long runs short.
  void enter(const std::string& tag, const std::string& amount) {
    open();
    pasteInto("sourceAmountTextField", amount);
    pasteInto("descriptionComboBox", tag);
    pasteInto("categoryComboBox", "c-" + tag);
  }
  void pasteInto(std::string_view field, std::string_view text) {
    auto outcome = host().focus(field);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    outcome = host().paste(text);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
  }
  // Presses Done and waits until the save and its completion work have run.
  void pressDone() {
    ASSERT_TRUE(host().click("doneButton").ok());
    ASSERT_TRUE(host().waitUntilIdle());
  }
};

}  // namespace lq::test
