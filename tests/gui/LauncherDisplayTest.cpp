// lq-widget with no mode asks lq-widget-desktop --probe-display whether a
// window can be shown; both must go by the same rule, or lq-widget falls back
// to the terminal where the desktop program would have opened a window (or
// hands over to a desktop program that then refuses).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ShellRun.h"

namespace {

TEST(LauncherDisplayRule, TheLauncherHandsOverExactlyWhenTheDesktopProbeSeesADisplay) {
  struct Case {
    std::string environment;
    bool display;
  };
  const Case cases[] = {
      {"QT_QPA_PLATFORM=offscreen", true},  // a platform that needs no display
      {"DISPLAY=:4093", false},             // a display nobody serves
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    // Nothing of the test's own environment names a display, standard input is
    // no terminal, and a bundle that does not exist ends a window's start at once.
    const std::string env = "env DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= " + c.environment + " ";
    std::string probe =
        lq::test::runShell("(" + env + LQ_BINARY_DIR "/bin/lq-widget-desktop --probe-display) 2>&1; echo \"exit $?\"");
    EXPECT_NE(probe.find(c.display ? "exit 0" : "exit 1"), std::string::npos) << probe;

    const std::string widget = env + LQ_BINARY_DIR "/bin/lq-widget --bundle no.such.bundle </dev/null >/dev/null";
    std::string launcher = lq::test::runShell("(" + widget + ") 2>&1; echo \"exit $?\"");
    if (c.display) {
      // Handed over: the desktop program got as far as loading the bundle.
      EXPECT_NE(launcher.find("no bundle 'no.such.bundle'"), std::string::npos) << launcher;
      EXPECT_NE(launcher.find("exit 1"), std::string::npos) << launcher;
    } else {
      EXPECT_NE(launcher.find("no display and no terminal"), std::string::npos) << launcher;
      EXPECT_NE(launcher.find("exit 64"), std::string::npos) << launcher;
    }
  }
}

}  // namespace
