// Process tests of lq-store listen, each on a session bus of its own: notices
// as they arrive, the timeout, and standing in for the running main application.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/system/DistributedNotificationCenter.h"
#include "platform/system/Workspace.h"
#include "tests/tools/ToolTestSupport.h"

namespace lq::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* CompletionNotice = "LQ Completed Transaction Widget";

class LqStoreListenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.started()) << "cannot start dbus-daemon"; }
  PrivateSessionBus bus;
  static bool mainAppRunning() {
    Workspace workspace;
    auto running = workspace.runningApplications();
    return std::any_of(running.begin(), running.end(),
                       [](const auto& application) { return application.bundleIdentifier == MainAppBundleIdentifier; });
  }
};

TEST_F(LqStoreListenTest, PrintsEachNoticeAsItArrivesAndStopsAtTheCount) {
  RunningTool listener({"listen", "--count", "2", "--timeout", "30"});
  ASSERT_EQ(listener.errLine(10s), "lq-store: listening");

  DistributedNotificationCenter center;
  ASSERT_TRUE(center.postNotificationName_object(CompletionNotice, WidgetBundleIdentifier));
  EXPECT_EQ(listener.outLine(10s), std::string(CompletionNotice) + "\t" + WidgetBundleIdentifier);
  // Line by line, not at exit: the first line came while the listener still runs.
  ASSERT_TRUE(center.postNotificationName_object("Another\nnotice", "\x1B[2J"));
  EXPECT_EQ(listener.outLine(10s), "Another\\nnotice\t\\x1B[2J");
  EXPECT_EQ(listener.finish(), 0);
}

TEST_F(LqStoreListenTest, CountNotReachedBeforeTheTimeoutFails) {
  auto result = run({lqStoreProgram(), "listen", "--count", "1", "--timeout", "0.3"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("0 of 1"), std::string::npos) << result.err;
  EXPECT_EQ(run({lqStoreProgram(), "listen", "--timeout", "0.2"}).exitCode, 0);
}

TEST_F(LqStoreListenTest, AsMainAppOwnsTheNameWhileRunningAndRefusesASecondOwner) {
  ASSERT_FALSE(mainAppRunning());
  RunningTool mainApp({"listen", "--as-main-app"});
  ASSERT_EQ(mainApp.errLine(10s), std::string("lq-store: listening as ") + MainAppBundleIdentifier);
  EXPECT_TRUE(mainAppRunning());

  auto second = run({lqStoreProgram(), "listen", "--as-main-app", "--timeout", "5"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("another process owns it"), std::string::npos) << second.err;

  // Stopped by a signal, it releases the name before it exits.
  EXPECT_EQ(mainApp.finish(SIGTERM), 0);
  EXPECT_FALSE(mainAppRunning());
}

}  // namespace
}  // namespace lq::test
