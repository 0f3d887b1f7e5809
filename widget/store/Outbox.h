// Accepted entries that the store has not confirmed yet, kept one small file
// each under ${XDG_STATE_HOME:-~/.local/state}/<app group>/outbox/ so that they
// outlive the process, and a crash, until they are saved or thrown away.
//
// A file names the transaction its save creates (the identifier is final
// before the save), so an entry whose transaction is already in the store is
// known to be saved. A file is whose process holds its lock (widget/store/KeptFile.h):
// a running widget's entries are never taken by another, and an ended one's
// are free, whatever became of its process id.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "widget/store/KeptFile.h"
#include "widget/store/SaveRoad.h"

namespace lq::Outbox {

// The outbox directory; nothing when no home can be found.
std::optional<std::filesystem::path> directory();

struct Keeping {
  KeptFile file;        // not held when the entry could not be kept
  std::string problem;  // why not, in a person's words
};

// Writes `entry`, whose save creates `transaction`: mode 0600, locked,
// written under a temporary name and renamed into place; the directories are
// made 0700. Not synced: the page cache outlives the process, and only an
// entry that must wait for a later save is made durable
// (KeptFile::makeDurable), before the person hears that it is kept. With
// `replacing`, the entry takes the place of that file (the same entry saved
// again), synced before the rename so that the name never holds less than the
// durable entry it held: a crash leaves the old file or the new one, both
// naming the same transaction.
Keeping keep(const AcceptedForm& entry, const ObjectID& transaction, const KeptFile* replacing = nullptr);

// Removes a kept entry whose transaction the store has, without a sync: an
// entry that comes back (a power loss undid the removal) names a transaction
// the store has, and is forgotten again.
void forgetSaved(KeptFile file);
// Removes an entry the person threw away, durably, so that it never comes back.
void throwAway(KeptFile file);

struct LeftEntry {
  AcceptedForm entry;
  ObjectID transaction;
  KeptFile file;
};
struct LeftEntries {
  std::vector<LeftEntry> entries;
  // Files that could not be read as an entry, set aside under these names.
  std::vector<std::filesystem::path> setAside;
  // Why the outbox could not be looked through, in a person's words; "" when it could.
  std::string problem;
};
// The entries no running process holds: left by ended processes. Each is
// locked for this process as it is taken, and made durable (its process may
// have ended before its save failed or succeeded). A file that is no entry
// (damaged, cut short, of another shape) is renamed aside, never taken or deleted.
LeftEntries claimLeftEntries();

}  // namespace lq::Outbox
