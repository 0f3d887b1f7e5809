// The bus under the save road: no listener, no session bus, a socket that
// never answers, and the bus daemon killed between two saves. Every save
// reaches the file, the process neither exits nor blocks beyond the bus
// budgets, and once a daemon is back the notice reaches it again.
#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "platform/system/DistributedNotificationCenter.h"
#include "platform/system/Workspace.h"
#include "tests/reliability/ReliabilityWidget.h"
#include "tests/system/SystemTestSupport.h"

namespace lq::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A save's bus work is bounded by the running-application query and the
// notice's post (docs/bus.md): 1.5 s together, whatever the bus does. Without
// those budgets a silent socket holds a call for sd-bus's own default of 25 s.
// The bound sits far above the budgets, for sanitizer builds on a loaded
// machine, and far below that default.
constexpr auto BusBudgets = Workspace::QueryBudget + DistributedNotificationCenter::PostBudget;
constexpr auto SaveBound = 10s;
static_assert(SaveBound >= 6 * BusBudgets && SaveBound < 25s);

// A Unix socket that accepts connections (the kernel's backlog) and never answers.
class SilentSocket {
 public:
  explicit SilentSocket(const std::filesystem::path& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);  // accept never waits
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // Unbound, the socket would refuse at once and the test would prove nothing.
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(fd_, 64);
  }
  ~SilentSocket() { close(fd_); }
  // Takes the connections waiting in the backlog (closed ones included) and counts them.
  int connectionsMade() {
    int count = 0;
    for (int client; (client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++count) close(client);
    return count;
  }
  std::string address() const { return "unix:path=" + path_.string(); }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

class BusFaultTest : public ReliabilityWidgetTest {
 protected:
  void SetUp() override {
    ReliabilityWidgetTest::SetUp();
    startWidget();
  }
  // One tagged save; answers whether it reached the file, and keeps the longest road.
  bool save(const std::string& tag) {
    auto start = Clock::now();
    enter(tag, "3.5");
    pressDone();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took, SaveBound) << tag << ": the save with its bus work outlasted the bus budgets";
    if (took > longest_) {
      longest_ = took;
      longestTag_ = tag;
    }
    StoreInspector file(storeFile());
    ++saves_;
    bool saved = tagInFile(file, tag).once() && road()->entriesToRestore() == 0;
    if (!saved) ++failed_;
    return saved;
  }
  int saves_ = 0, failed_ = 0;
  std::chrono::milliseconds longest_{0};
  std::string longestTag_;
};

TEST_F(BusFaultTest, NoBusAndADyingBusNeverCostASave) {
  TemporaryDirectory runtime;  // an XDG_RUNTIME_DIR without a bus socket
  ScopedEnvironment noRuntimeBus("XDG_RUNTIME_DIR", runtime.path().string());
  const int rounds = 3 * reliabilityScale();

  // Each round starts with the widget's bus connection dead or never made, so
  // its next post connects to the address the environment names then.
  for (int round = 0; round < rounds; ++round) {
    const std::string r = std::to_string(round);
    {
      // A daemon of the test's own, heard by an observer, then killed between two saves.
      PrivateBusDaemon first;
      ASSERT_FALSE(first.address().empty());
      ScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", first.address());
      {
        NoticeCounter heard;
        EXPECT_TRUE(save("bus-alive-" + r));
        EXPECT_EQ(heard.settle(1), 1) << "the notice did not reach the daemon";
      }
      first.kill();
      EXPECT_TRUE(save("bus-killed-" + r));
      // A new daemon at a new address: the next post connects to it.
      PrivateBusDaemon second;
      ScopedEnvironment secondAddress("DBUS_SESSION_BUS_ADDRESS", second.address());
      {
        NoticeCounter heard;
        EXPECT_TRUE(save("bus-replaced-" + r));
        EXPECT_EQ(heard.settle(1), 1) << "the notice did not reach the replacing daemon";
      }
      second.kill();
    }
    // No session bus at all, and an address where nothing is.
    {
      ScopedEnvironment none("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
      EXPECT_TRUE(save("bus-none-" + r));
    }
    {
      ScopedEnvironment nowhere("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime.path() / "nothing").string());
      EXPECT_TRUE(save("bus-nowhere-" + r));
    }
  }
  // A socket that accepts but never answers, met by fresh connections (the
  // last round left none alive), so the query and the post each wait out
  // their budget; then the suite's own bus with nobody listening.
  {
    SilentSocket silent(runtime.path() / "silent");
    ScopedEnvironment mute("DBUS_SESSION_BUS_ADDRESS", silent.address());
    EXPECT_TRUE(save("bus-silent"));
    // The query's and the post's connections, so the silence was met.
    EXPECT_GE(silent.connectionsMade(), 2);
  }
  EXPECT_TRUE(save("bus-nolistener"));
  EXPECT_EQ(failed_, 0);
  reportFigure("bus faults", "saves " + std::to_string(saves_) + " (no listener, daemon killed and replaced, " +
                                 "no bus, nothing at the address; " + std::to_string(rounds) +
                                 " rounds; then a silent socket and no listener), failed because of the bus " +
                                 std::to_string(failed_) + ", exits 0, longest save with its bus work " +
                                 std::to_string(longest_.count()) + " ms (" + longestTag_ + "; bound " +
                                 std::to_string(std::chrono::milliseconds(SaveBound).count()) + " ms)");
}

}  // namespace
}  // namespace lq::test
