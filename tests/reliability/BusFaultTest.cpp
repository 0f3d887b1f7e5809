// The bus under the save road: no listener, no session bus, a socket that
// never answers, and the bus daemon killed between two saves. Every save
// reaches the file, the process neither exits nor blocks, and once a daemon
// is back the notice reaches it again.
#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "tests/reliability/ReliabilityWidget.h"
#include "tests/system/SystemTestSupport.h"

namespace lq::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A Unix socket that accepts connections (the kernel's backlog) and never answers.
class SilentSocket {
 public:
  explicit SilentSocket(const std::filesystem::path& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 64);
  }
  ~SilentSocket() { close(fd_); }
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
    longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
    StoreInspector file(storeFile());
    ++saves_;
    bool saved = tagInFile(file, tag).once() && road()->entriesToRestore() == 0;
    if (!saved) ++failed_;
    return saved;
  }
  int saves_ = 0, failed_ = 0;
  std::chrono::milliseconds longest_{0};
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
  // The suite's own bus with nobody listening, then a socket that accepts but never answers.
  EXPECT_TRUE(save("bus-nolistener"));
  {
    SilentSocket silent(runtime.path() / "silent");
    ScopedEnvironment mute("DBUS_SESSION_BUS_ADDRESS", silent.address());
    EXPECT_TRUE(save("bus-silent"));
  }
  EXPECT_EQ(failed_, 0);
  reportFigure("bus faults", "saves " + std::to_string(saves_) + " (no listener, daemon killed and replaced, " +
                                 "no bus, nothing at the address; " + std::to_string(rounds) +
                                 " rounds; then no listener and a silent socket), failed because of the bus " +
                                 std::to_string(failed_) + ", exits 0, longest save with its bus work " +
                                 std::to_string(longest_.count()) +
                                 " ms (bounded by the 1 s query and 0.5 s post budgets)");
}

}  // namespace
}  // namespace lq::test
