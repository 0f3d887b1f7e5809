// Read access to a shared defaults suite: a small JSON file of boolean
// preferences that the main application writes and the widget only reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

// One named suite, `<config home>/<suite name>/defaults.json` (see
// docs/defaults.md). Nothing is cached: every read (and every snapshot) opens
// the file afresh, so a change made by another process counts from the next
// read on.
class UserDefaults {
 public:
  explicit UserDefaults(std::string suiteName);

  // The key's value when the file holds a JSON object whose member `key` is a
  // JSON boolean; false in every other case: no home directory, missing or
  // unreadable file, a file that is not a regular file or is over
  // MaximumFileSize, malformed JSON, a top-level value that is not an object,
  // an absent key, or a value of another type ("TRUE", 1, null). Never blocks
  // on a special file, never throws.
  bool boolForKey(std::string_view key) const;

  // Why `key` reads false whatever the file says, in words for a person: no
  // home directory, a file that is there but cannot be read (permission, not a
  // regular file, too large), is not valid JSON or not a JSON object, or holds
  // the key with a value that is not a JSON boolean. Nothing when the key reads
  // what the file stores, or the file or the key is absent. For tools that tell
  // a person why a preference they wrote has no effect; the widget never asks.
  std::optional<std::string> problemReading(std::string_view key) const;

  // The suite as it reads now, its file read once: for reads that belong
  // together (one opening of the form), which then agree with each other and
  // cost one read. Each answers as boolForKey did at that moment.
  class Snapshot {
   public:
    bool boolForKey(std::string_view key) const { return boolInDocument(text_, key); }

   private:
    friend class UserDefaults;
    std::string text_;  // "" (no object: every key false) when the file was not read
  };
  Snapshot snapshot() const;

  const std::string& suiteName() const { return suiteName_; }

  // Where the suite's file is; nothing when there is no home directory or the
  // suite name cannot be a single directory name ("", ".", "..", or with "/").
  static std::optional<std::filesystem::path> fileForSuite(std::string_view suiteName);

  // The reading rule applied to a document's text, for the reader above and
  // for tools that check a file. Same answers as boolForKey.
  static bool boolInDocument(std::string_view text, std::string_view key);

  // A defaults file is a handful of booleans; anything larger is not one.
  static constexpr std::size_t MaximumFileSize = std::size_t{64} * 1024;

 private:
  std::string suiteName_;
};

}  // namespace lq
