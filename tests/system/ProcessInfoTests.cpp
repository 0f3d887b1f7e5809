// Tests the operating system version: parsing, and where the text comes from.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "platform/system/ProcessInfo.h"
#include "tests/system/SystemTestSupport.h"

namespace lq {
namespace {

using Version = OperatingSystemVersion;

// Checks how a version is read from text, then which text is used: the override first, then
// LQ_OS_VERSION, then the kernel release. The second test parses uname's release with the function
// covered by the first, so it holds on any kernel. It changes a shared object and must clear the
// override at the end.
TEST(ProcessInfoParse, ReadsMajorMinorAndOptionalPatchAtTheStart) {
  struct Row {
    const char* text;
    std::optional<Version> expected;
  };
  // A component may have at most nine digits: 999999999 is read, 1000000000 rejects the whole
  // text, even as the patch. A patch that is absent or not a number counts as 0.
  const Row rows[] = {
      {"10.11.6", Version{10, 11, 6}},
      {"10.12", Version{10, 12, 0}},
      {"6.1.0-21-amd64", Version{6, 1, 0}},
      {"6.18.44-fc-v2633", Version{6, 18, 44}},
      {"5.15.90.1-microsoft-standard-WSL2", Version{5, 15, 90}},
      {"4.19+", Version{4, 19, 0}},
      {"10.11.", Version{10, 11, 0}},
      {"10.11.x", Version{10, 11, 0}},
      {"999999999.0.1", Version{999999999, 0, 1}},
      {"", std::nullopt},
      {"10", std::nullopt},
      {"10.", std::nullopt},
      {".11.6", std::nullopt},
      {"v10.11", std::nullopt},
      {" 10.11", std::nullopt},
      {"10.x", std::nullopt},
      {"1000000000.1.1", std::nullopt},
      {"10.11.1000000000", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ProcessInfo::parseVersion(row.text), row.expected);
  }
}

TEST(ProcessInfoSource, OverrideBeatsEnvironmentWhichBeatsTheKernel) {
  auto& info = ProcessInfo::processInfo();
  utsname system{};
  ASSERT_EQ(uname(&system), 0);
  {
    test::ScopedEnvironment unset("LQ_OS_VERSION", std::nullopt);
    EXPECT_EQ(info.operatingSystemVersion(), ProcessInfo::parseVersion(system.release));
  }
  {
    // An empty variable counts as unset, so the kernel release is used.
    test::ScopedEnvironment empty("LQ_OS_VERSION", "");
    EXPECT_EQ(info.operatingSystemVersion(), ProcessInfo::parseVersion(system.release));
  }
  test::ScopedEnvironment environment("LQ_OS_VERSION", "10.11.6");
  EXPECT_EQ(info.operatingSystemVersion(), (Version{10, 11, 6}));

  info.setOperatingSystemVersionOverride("10.12.1");
  EXPECT_EQ(info.operatingSystemVersion(), (Version{10, 12, 1}));
  // An unreadable override yields no version; it does not fall through to the environment's
  // 10.11.6. Only nullopt removes it.
  info.setOperatingSystemVersionOverride("not a version");
  EXPECT_EQ(info.operatingSystemVersion(), std::nullopt);
  info.setOperatingSystemVersionOverride(std::nullopt);
  EXPECT_EQ(info.operatingSystemVersion(), (Version{10, 11, 6}));
}

}  // namespace
}  // namespace lq
