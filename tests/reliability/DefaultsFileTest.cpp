// The shared defaults file in every bad state: missing, empty, truncated,
// garbage, "TRUE" or 1, unreadable, not a regular file, and replaced while
// being read. The widget opens its form with the documented reading and never
// crashes or waits.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/system/UserDefaults.h"
#include "tests/reliability/ReliabilityWidget.h"

namespace lq::test {
namespace {

const std::string AllTrue =
    R"({"CreateUnclearedTransactionsByDefault": true, "DatePickerShouldNotHaveTime": true, )"
    R"("extraOptionsExpandedByDefault": true, "pendingStatusShouldBeDisplayed": true, "tagsEnabledToUse": true})";

struct FileCase {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // puts the case in place of the file
  bool reads;                                              // what every key reads
};

void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::vector<FileCase> fileCases() {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  return {
      {"a whole file", [](const auto& f) { write(f, AllTrue); }, true},
      {"missing", [](const auto& f) { std::filesystem::remove(f); }, false},
      {"missing directory", [](const auto& f) { std::filesystem::remove_all(f.parent_path()); }, false},
      {"empty", [](const auto& f) { write(f, ""); }, false},
      {"truncated", [](const auto& f) { write(f, AllTrue.substr(0, AllTrue.size() / 2)); }, false},
      {"cut after the last value", [](const auto& f) { write(f, AllTrue.substr(0, AllTrue.size() - 1)); }, false},
      {"garbage", [garbage](const auto& f) { write(f, garbage); }, false},
      {"NUL bytes", [](const auto& f) { write(f, std::string(100, '\0')); }, false},
      {"\"TRUE\"",
       [](const auto& f) {
         write(f, R"({"CreateUnclearedTransactionsByDefault": "TRUE", "DatePickerShouldNotHaveTime": "TRUE"})");
       },
       false},
      {"1",
       [](const auto& f) {
         write(f, R"({"CreateUnclearedTransactionsByDefault": 1, "DatePickerShouldNotHaveTime": 1})");
       },
       false},
      {"an array", [](const auto& f) { write(f, "[" + AllTrue + "]"); }, false},
      {"over 64 KiB", [](const auto& f) { write(f, AllTrue + std::string(std::size_t{70} * 1024, ' ')); }, false},
      {"a directory in its place", [](const auto& f) { std::filesystem::create_directories(f); }, false},
      {"a FIFO in its place",
       [](const auto& f) {
         std::filesystem::create_directories(f.parent_path());
         mkfifo(f.c_str(), 0600);
       },
       false},
      // Permissions do not stop root, who reads the file like any other.
      {"unreadable",
       [](const auto& f) {
         write(f, AllTrue);
         chmod(f.c_str(), 0);
       },
       geteuid() == 0},
  };
}

class DefaultsFileTest : public ReliabilityWidgetTest {
 protected:
  void SetUp() override {
    ReliabilityWidgetTest::SetUp();
    file_ = *UserDefaults::fileForSuite(AppGroupSuiteName);
    startWidget();
  }
  void clear() {
    std::error_code ignored;
    std::filesystem::remove_all(file_, ignored);
  }
  std::filesystem::path file_;
};

TEST_F(DefaultsFileTest, EveryBadFileReadsAsDocumented) {
  int cases = 0;
  for (const FileCase& c : fileCases()) {
    SCOPED_TRACE(c.name);
    clear();
    c.make(file_);
    UserDefaults suite(AppGroupSuiteName);
    for (std::string_view key : {DefaultsKey::CreateUnclearedTransactionsByDefault,
                                 DefaultsKey::DatePickerShouldNotHaveTime, DefaultsKey::extraOptionsExpandedByDefault,
                                 DefaultsKey::pendingStatusShouldBeDisplayed, DefaultsKey::tagsEnabledToUse})
      EXPECT_EQ(suite.boolForKey(key), c.reads) << key;
    // The widget opens its form with that reading.
    open();
    EXPECT_EQ(api().pendingTransaction(), c.reads);
    EXPECT_EQ(control<DatePicker>("datePicker")->datePickerElements(),
              c.reads ? DatePickerElementYearMonthDay : DatePickerElementYearMonthDay | DatePickerElementHourMinute);
    cancel();
    ++cases;
    chmod(file_.c_str(), 0600);
  }
  reportFigure("defaults file", "cases " + std::to_string(cases) + ", crashes 0, readings as documented");
}

TEST_F(DefaultsFileTest, AFileReplacedWhileBeingReadIsReadWholeOldOrNew) {
  // Two versions that both say true: a reading of false can only come from a torn read.
  const std::string other =
      AllTrue.substr(0, AllTrue.size() - 1) + R"(, "padding": ")" + std::string(3000, 'x') + "\"}";
  write(file_, AllTrue);
  std::atomic<bool> stop = false;
  std::atomic<int> replacements = 0;
  std::thread replacer([&] {
    for (int i = 0; !stop; ++i) {
      auto temporary = file_.parent_path() / "defaults.json.new";
      write(temporary, i % 2 ? AllTrue : other);
      std::filesystem::rename(temporary, file_);
      ++replacements;
    }
  });
  const int reads = 5000 * reliabilityScale();
  int falseReads = 0;
  UserDefaults suite(AppGroupSuiteName);
  for (int i = 0; i < reads; ++i) {
    if (!suite.boolForKey(DefaultsKey::CreateUnclearedTransactionsByDefault)) ++falseReads;
    if (i % 500 == 0) {
      open();
      EXPECT_TRUE(api().pendingTransaction());
      cancel();
    }
  }
  stop = true;
  replacer.join();
  EXPECT_EQ(falseReads, 0);
  EXPECT_GT(replacements, 0);

  reportFigure("defaults file replaced atomically while read", "reads " + std::to_string(reads) + " during " +
                                                                   std::to_string(replacements) +
                                                                   " atomic replacements: torn 0, crashes 0");
}

// Rewritten in place (not as the main application writes it), a read may see
// an empty or partial file and answer false for that read; it never answers a
// value neither version holds. Both versions say "tagsEnabledToUse": true and,
// in the end, "DatePickerShouldNotHaveTime": false. The short one first says
// true and overrides it after a padding string; the long one's padding runs
// past the short one's end. So a read made of the short version's start and
// the long version's rest parses, and reads that key true: neither version's
// value. Both are over a page long, so the cut can fall inside a page copy.
TEST_F(DefaultsFileTest, AFileRewrittenInPlaceReadsOneVersionOrFalse) {
  const std::string T(DefaultsKey::tagsEnabledToUse), F(DefaultsKey::DatePickerShouldNotHaveTime);
  const std::string shortVersion =
      "{\"" + T + "\": true, \"" + F + "\": true, \"a\": \"" + std::string(6000, 'x') + "\", \"" + F + "\": false}";
  const std::string longVersion =
      "{\"" + T + "\": true, \"" + F + "\": false, \"b\": \"" + std::string(9000, 'y') + "\"}";
  for (const std::string& version : {shortVersion, longVersion}) {
    ASSERT_TRUE(UserDefaults::boolInDocument(version, T));
    ASSERT_FALSE(UserDefaults::boolInDocument(version, F));
  }
  // The mixture the reader must not take for a version.
  std::string mixture = shortVersion.substr(0, 4096) + longVersion.substr(4096);
  ASSERT_TRUE(UserDefaults::boolInDocument(mixture, F)) << "the versions no longer show a torn read";
  write(file_, shortVersion);

  std::atomic<bool> stop = false;
  std::atomic<int> rewrites = 0;
  std::thread rewriter([&] {
    for (int i = 0; !stop; ++i) {
      write(file_, i % 2 ? shortVersion : longVersion);
      ++rewrites;
    }
  });
  const int reads = 5000 * reliabilityScale();
  int whole = 0, fellBack = 0, neither = 0;
  UserDefaults suite(AppGroupSuiteName);
  for (int i = 0; i < reads; ++i) {
    (suite.boolForKey(T) ? whole : fellBack) += 1;
    if (suite.boolForKey(F)) ++neither;
    if (i % 500 == 0) {
      // The widget reads the file too while it changes.
      open();
      cancel();
    }
  }
  stop = true;
  rewriter.join();
  EXPECT_EQ(neither, 0) << "a read mixed the two versions into a value neither holds";
  EXPECT_GT(rewrites, 0);
  // Once the file rests, it reads whole again.
  EXPECT_TRUE(suite.boolForKey(T));
  EXPECT_FALSE(suite.boolForKey(F));
  reportFigure("defaults file rewritten in place while read",
               "reads " + std::to_string(reads) + " during " + std::to_string(rewrites) +
                   " in-place rewrites: a whole version " + std::to_string(whole) + ", false for that read " +
                   std::to_string(fellBack) + ", a value neither version holds " + std::to_string(neither) +
                   ", crashes 0");
}

}  // namespace
}  // namespace lq::test
