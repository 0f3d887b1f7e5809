// Counts the completion notices that this test process posts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "lq/Identifiers.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "widget/controller/TodayViewController.h"

namespace lq::test {

// Waits until `count` reaches `expected` (or 20 s), then briefly for any
// extra notice; the observer's callbacks raise `count`. Answers the count.
inline int settleNotices(DistributedNotificationObserver* observer, const int& count, int expected) {
  using namespace std::chrono_literals;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (observer && count < expected && std::chrono::steady_clock::now() < deadline) observer->waitFor(200ms);
  if (observer) observer->waitFor(300ms);
  return count;
}

// Other test programs may post on the same bus at the same time, so only
// notices from this process's connection count: a probe posted first tells
// its unique bus name.
class OwnNoticeCounter {
 public:
  OwnNoticeCounter() {
    using namespace std::chrono_literals;
    observer_ = DistributedNotificationObserver::observe([this](const DistributedNotification& notice) {
      if (notice.name == ProbeName && notice.object == probe_) sender_ = notice.sender;
      if (notice.name == CompletedTransactionNotificationName && notice.object == WidgetBundleIdentifier &&
          notice.sender == sender_)
        ++count_;
    });
    EXPECT_TRUE(observer_) << "no session bus: run the tests inside dbus-run-session";
    probe_ = newRecordKey();
    DistributedNotificationCenter::defaultCenter().postNotificationName_object(ProbeName, probe_);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (observer_ && sender_.empty() && std::chrono::steady_clock::now() < deadline) observer_->waitFor(200ms);
    EXPECT_FALSE(sender_.empty());
  }
  int settle(int expected) { return settleNotices(observer_.get(), count_, expected); }

 private:
  static constexpr std::string_view ProbeName = "lq test notice probe";
  std::unique_ptr<DistributedNotificationObserver> observer_;
  std::string probe_;
  std::string sender_;
  int count_ = 0;
};

}  // namespace lq::test
