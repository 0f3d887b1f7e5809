// Tests the shared defaults suite: the reading of every kind of file, the
// location rules, and the atomic writer under concurrent readers and writers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/system/UserDefaults.h"
#include "platform/system/UserDefaultsWriter.h"
#include "tests/system/SystemTestSupport.h"

namespace lq {
namespace {

using test::ScopedEnvironment;
using test::TemporaryDirectory;

// Runs the defaults reader, the location rules and the writer against real files. The fixture
// points XDG_CONFIG_HOME at a temporary directory, so that the reader, writeDefaultsBool and the
// raw-file helper all meet at one path. Tests put bytes there by hand to control what the reader
// finds, or go through the writer to check the round trip. The environment has to be in place
// before a reader is built or a write is made. The concurrent tests add threads and join them
// before their final checks.
constexpr const char* Suite = "TEAM.group.org.example.Test";
constexpr const char* Key = "tagsEnabledToUse";

// Members are built in declaration order and destroyed in reverse. The directory exists before the
// variable names it, the variable is set before the reader is constructed, and the environment
// guard goes away before the directory does. Reordering them breaks that chain.
class DefaultsTest : public ::testing::Test {
 protected:
  TemporaryDirectory config;
  ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path().string()};
  std::filesystem::path directory = config.path() / Suite;
  // Spelled out by hand instead of asked from UserDefaults, so raw writes miss the reader if the
  // location rule changes.
  std::filesystem::path file = directory / "defaults.json";
  UserDefaults defaults{Suite};

  // Truncates and rewrites in place, so a concurrent reader can meet an empty or partial file; the
  // in-place rewriting test depends on that. The temporary stream closes at the end of the
  // statement, so the text is in the file on return.
  void writeRaw(const std::string& text) {
    std::filesystem::create_directories(directory);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
};

// --- Reading

enum class FileKind { Content, Missing, Directory, Fifo };

struct ReadCase {
  // Doubles as the gtest parameter name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  FileKind kind;
  // Used only with FileKind::Content; the other kinds leave it empty.
  std::string content;
  bool expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

class DefaultsReadTest : public DefaultsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(DefaultsReadTest, ReadsTrueOnlyForAJsonTrueUnderTheExactKey) {
  const auto& row = GetParam();
  switch (row.kind) {
    case FileKind::Content:
      writeRaw(row.content);
      break;
    // Not even the suite's directory exists in this case.
    case FileKind::Missing:
      break;
    case FileKind::Directory:
      std::filesystem::create_directories(file);
      break;
    // Nothing ever opens the write end. A plain blocking open for reading would wait forever, so
    // this row also checks that the read returns at all.
    case FileKind::Fifo:
      std::filesystem::create_directories(directory);
      // Must be fatal: if no FIFO were made, the row would quietly test a missing file, which
      // expects false as well.
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
      break;
  }
  EXPECT_EQ(defaults.boolForKey(Key), row.expected);
}

// Trailing spaces are legal JSON whitespace, so the too_large row is still a valid document with
// the key true. Only its size, the maximum plus 26 bytes, can make it read as false.
const std::string padding(UserDefaults::MaximumFileSize, ' ');

// The garbage row passes its length of 10 because the string holds a NUL that would otherwise end
// it after two bytes. In invalid_utf8_in_string, \xC3 opens a two-byte sequence that \x28 does not
// continue; the damage sits in another member, yet the whole document is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, DefaultsReadTest,
    ::testing::Values(ReadCase{"true", FileKind::Content, R"({"tagsEnabledToUse": true})", true},
                      ReadCase{"false", FileKind::Content, R"({"tagsEnabledToUse": false})", false},
                      ReadCase{"other_keys_only", FileKind::Content, R"({"DatePickerShouldNotHaveTime": true})", false},
                      ReadCase{"key_differs_in_case", FileKind::Content, R"({"TagsEnabledToUse": true})", false},
                      ReadCase{"string_TRUE", FileKind::Content, R"({"tagsEnabledToUse": "TRUE"})", false},
                      ReadCase{"string_true", FileKind::Content, R"({"tagsEnabledToUse": "true"})", false},
                      ReadCase{"number_1", FileKind::Content, R"({"tagsEnabledToUse": 1})", false},
                      ReadCase{"null", FileKind::Content, R"({"tagsEnabledToUse": null})", false},
                      ReadCase{"nested", FileKind::Content, R"({"x": {"tagsEnabledToUse": true}})", false},
                      ReadCase{"duplicate_last_wins", FileKind::Content,
                               R"({"tagsEnabledToUse": false, "tagsEnabledToUse": true})", true},
                      ReadCase{"byte_order_mark", FileKind::Content, "\xEF\xBB\xBF{\"tagsEnabledToUse\": true}", true},
                      ReadCase{"empty_file", FileKind::Content, "", false},
                      ReadCase{"truncated", FileKind::Content, R"({"tagsEnabledToUse": tr)", false},
                      ReadCase{"trailing_garbage", FileKind::Content, R"({"tagsEnabledToUse": true} x)", false},
                      ReadCase{"garbage", FileKind::Content, std::string("\xFF\xFE\x00garbage", 10), false},
                      ReadCase{"invalid_utf8_in_string", FileKind::Content,
                               "{\"a\": \"\xC3\x28\", \"tagsEnabledToUse\": true}", false},
                      ReadCase{"array", FileKind::Content, "[true]", false},
                      ReadCase{"bare_true", FileKind::Content, "true", false},
                      ReadCase{"too_large", FileKind::Content, "{\"tagsEnabledToUse\": true}" + padding, false},
                      ReadCase{"missing_file", FileKind::Missing, "", false},
                      ReadCase{"directory_in_its_place", FileKind::Directory, "", false},
                      ReadCase{"fifo_in_its_place", FileKind::Fifo, "", false}),
    [](const auto& info) { return std::string(info.param.label); });

// One reader object lives through three states of the file, so a value cached between calls would
// fail here.
TEST_F(DefaultsTest, EveryReadSeesTheCurrentFile) {
  EXPECT_FALSE(defaults.boolForKey(Key));
  ASSERT_TRUE(writeDefaultsBool(Suite, Key, true).ok);
  EXPECT_TRUE(defaults.boolForKey(Key));
  // Goes around the writer, so a cache refreshed only by writeDefaultsBool would be caught too.
  writeRaw("{}");
  EXPECT_FALSE(defaults.boolForKey(Key));
}

// A snapshot answers as the file read when it was taken, whatever happens to
// the file since; the next snapshot sees the change.
TEST_F(DefaultsTest, ASnapshotKeepsTheReadingItWasTakenWith) {
  ASSERT_TRUE(writeDefaultsBool(Suite, Key, true).ok);
  const UserDefaults::Snapshot taken = defaults.snapshot();
  writeRaw("{}");
  EXPECT_TRUE(taken.boolForKey(Key));
  // A key absent from the snapshot is false, which shows that the true above comes from the stored
  // member.
  EXPECT_FALSE(taken.boolForKey("pendingStatusShouldBeDisplayed"));
  EXPECT_FALSE(defaults.snapshot().boolForKey(Key));
  std::filesystem::remove(file);
  EXPECT_FALSE(defaults.snapshot().boolForKey(Key));
}

// --- Location

TEST(DefaultsLocation, FollowsTheXdgRulesAndRefusesSuiteNamesThatAreNotOneDirectory) {
  // An unset, empty or relative XDG_CONFIG_HOME falls back to .config under HOME: "relative/cfg"
  // with suite "S" gives /home/p/.config/S/defaults.json. The last row needs its explicit length
  // of 3, since a plain literal would be cut at the NUL to the valid name "S".
  struct Row {
    std::optional<std::string> xdgConfigHome;
    std::string suite;
    // No value means that the suite name is refused.
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"/cfg", "S", "/cfg/S/defaults.json"},
      {std::nullopt, "S", "/home/p/.config/S/defaults.json"},
      {"", "S", "/home/p/.config/S/defaults.json"},
      {"relative/cfg", "S", "/home/p/.config/S/defaults.json"},
      {"/cfg", "", std::nullopt},
      {"/cfg", ".", std::nullopt},
      {"/cfg", "..", std::nullopt},
      {"/cfg", "../S", std::nullopt},
      {"/cfg", std::string("S\0x", 3), std::nullopt},
  };
  ScopedEnvironment home("HOME", "/home/p");
  for (const auto& row : rows) {
    ScopedEnvironment configHome("XDG_CONFIG_HOME", row.xdgConfigHome);
    auto file = UserDefaults::fileForSuite(row.suite);
    SCOPED_TRACE(row.suite + " with XDG_CONFIG_HOME=" + row.xdgConfigHome.value_or("(unset)"));
    // Fatal, because the comparison below dereferences row.expected once file is known to hold a
    // path.
    ASSERT_EQ(file.has_value(), row.expected.has_value());
    if (file) {
      EXPECT_EQ(file->string(), *row.expected);
    }
  }
}

// --- Writing

TEST_F(DefaultsTest, WriterCreatesPrivateDirectoriesAndKeepsOtherMembers) {
  TemporaryDirectory fresh;
  // Two missing levels, so the writer has to create parents as well as the suite's directory.
  auto configHome = fresh.path() / "not" / "yet";
  ScopedEnvironment freshHome("XDG_CONFIG_HOME", configHome.string());
  ASSERT_TRUE(writeDefaultsBool(Suite, "a", true).ok);
  ASSERT_TRUE(writeDefaultsBool(Suite, Key, true).ok);
  // Changes one member and must carry the other along: Key, stored by the write before, has to
  // read back as true below.
  ASSERT_TRUE(writeDefaultsBool(Suite, "a", false).ok);

  struct stat info {};
  for (const auto& made : {configHome, configHome / Suite}) {
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  auto written = configHome / Suite / "defaults.json";
  ASSERT_EQ(stat(written.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A new reader, since the fixture's own was constructed while the variable named a different
  // directory.
  UserDefaults reader(Suite);
  EXPECT_TRUE(reader.boolForKey(Key));
  EXPECT_FALSE(reader.boolForKey("a"));
  // Nothing but the file itself is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(configHome / Suite), {}), 1);
}

TEST_F(DefaultsTest, WriterKeepsValuesItDoesNotUnderstandAndRefusesToOverwriteWhatItCannotRead) {
  writeRaw(R"({"note": "kept", "n": 3})");
  ASSERT_TRUE(writeDefaultsBool(Suite, Key, true).ok);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Searches for the values only, so the writer stays free to choose its layout and member order.
  EXPECT_NE(text.find("\"kept\""), std::string::npos);
  EXPECT_NE(text.find('3'), std::string::npos);

  // A cut-off document, valid JSON that is not an object, and bytes that are not UTF-8. Each must
  // give an error message and leave the file byte for byte as it was.
  for (const std::string damaged : {R"({"tagsEnabledToUse": tr)", "[1]", "\xFF garbage"}) {
    writeRaw(damaged);
    auto result = writeDefaultsBool(Suite, Key, true);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    std::ifstream after(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), damaged);
  }
  EXPECT_FALSE(writeDefaultsBool(Suite, "\xC3\x28", true).ok);  // not UTF-8: JSON cannot hold it
  EXPECT_FALSE(writeDefaultsBool("../escape", Key, true).ok);
}

// A write keeps the other members, so its result depends on what the file held before. If two
// writers started from the same content, the later replacement would drop the earlier one's key.
// The prefixes keep the 80 keys distinct, so a lost update shows as a missing key.
TEST_F(DefaultsTest, ConcurrentWritersLoseNoKey) {
  constexpr int PerWriter = 40;
  auto writer = [](const std::string& prefix) {
    for (int i = 0; i < PerWriter; ++i) writeDefaultsBool(Suite, prefix + std::to_string(i), true);
  };
  std::thread first(writer, "first"), second(writer, "second");
  first.join();
  second.join();
  for (int i = 0; i < PerWriter; ++i) {
    EXPECT_TRUE(defaults.boolForKey("first" + std::to_string(i))) << i;
    EXPECT_TRUE(defaults.boolForKey("second" + std::to_string(i))) << i;
  }
}

TEST_F(DefaultsTest, AFileReplacedWhileBeingReadReadsWhole) {
  // Stored before the thread starts; otherwise early reads would rightly be false and be counted
  // as torn.
  ASSERT_TRUE(writeDefaultsBool(Suite, Key, true).ok);
  std::atomic<bool> done{false};
  // The writer keeps replacing the file with documents of changing size in
  // which the key stays true; a reader must never see a torn document.
  std::thread replacer([&] {
    // The first 25 writes add keys and grow the file. Since 25 is odd, each later write to a
    // filler flips its value: filler0 is true at 0, false at 25 and true at 50, which changes the
    // length by one byte.
    for (int i = 0; i < 300; ++i) writeDefaultsBool(Suite, "filler" + std::to_string(i % 25), i % 2 == 0);
    done = true;
  });
  int falseReads = 0;
  while (!done) falseReads += defaults.boolForKey(Key) ? 0 : 1;
  replacer.join();
  EXPECT_EQ(falseReads, 0);
}

TEST_F(DefaultsTest, AFileRewrittenInPlaceWhileBeingReadNeverCrashesTheReader) {
  // A writer that does not replace atomically can expose an empty or partial
  // file; the reader then answers false for that read, as for any malformed file.
  std::atomic<bool> done{false};
  std::thread rewriter([&] {
    // The pad grows by 7 characters a round, from 0 to 2093, so partial files are cut at many
    // different lengths.
    for (int i = 0; i < 300; ++i)
      writeRaw(std::string(R"({"tagsEnabledToUse": true, "pad": ")") +
               std::string(static_cast<std::size_t>(i) * 7, 'x') + "\"}");
    done = true;
  });
  while (!done) (void)defaults.boolForKey(Key);
  rewriter.join();
  // Once the rewriter has been joined the last document is complete, so the answer is definite
  // again.
  EXPECT_TRUE(defaults.boolForKey(Key));
}

}  // namespace
}  // namespace lq
