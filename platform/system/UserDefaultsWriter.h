// Write access to a shared defaults suite, for the main application's tools
// (lq-store). The widget never writes the suite.
#pragma once

#include <string>
#include <string_view>

namespace lq {

struct DefaultsWriteResult {
  bool ok = false;
  std::string message;  // why it failed, for a person; empty on success
};

// Sets one boolean key of the suite and keeps every other member as it was.
// The file is replaced atomically (temporary file in the same directory,
// fsync, rename, fsync of the directory), so a reader sees the old or the new
// file and never a part. Missing directories are created with mode 0700, the
// file with mode 0600. Writers of the same suite are serialised with a lock on
// its directory. A present file that is not a JSON object is left alone and
// the write is refused, so nothing a person wrote there is lost.
DefaultsWriteResult writeDefaultsBool(std::string_view suiteName, std::string_view key, bool value);

}  // namespace lq
