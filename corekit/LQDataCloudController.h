// The one manager of the shared store: where its file is and which main
// context the widget uses now.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/objectstore/ObjectContext.h"
#include "platform/objectstore/PersistentStore.h"

namespace lq {

class LQDataCloudController {
 public:
  static LQDataCloudController& sharedManager();

  // The store's current main context; opened on first use. Ask afresh at each
  // use: recreateContextAndStore replaces it. Never null (an unusable file
  // gives a context whose fetches are empty and whose saves are refused).
  std::shared_ptr<ObjectContext> managedObjectContext();

  // A new main context, which sees what other processes committed meanwhile
  // and reads every row again. The connection stays while it holds the file at
  // the store's path with the expected schema; a replaced, removed or changed
  // file is opened afresh. Identifiers from earlier contexts still resolve in
  // it. Contexts handed out before stay usable (saving one still writes to the
  // file). Both flag values reload.
  void recreateContextAndStore(bool reload);

  // ${XDG_DATA_HOME:-$HOME/.local/share}/<AppGroupSuiteName>/LQToday.sqlite,
  // or nothing when no home directory can be found.
  static std::optional<std::filesystem::path> defaultStorePath();
  // Uses `path` instead from the next use on (the current context is dropped).
  void setStorePath(std::filesystem::path path);
  std::filesystem::path storePath() const;

  // A resident host asks for the store's background whole-file check for
  // damage (a one-shot run never waits for one); `onDamage` is called, on a
  // thread of the store's, when it finds some. For stores opened from then on.
  void setWatchesForDamage(bool watch, std::function<void()> onDamage = {});

 private:
  LQDataCloudController() = default;
  std::shared_ptr<ObjectContext> openLocked();
  std::filesystem::path pathLocked() const;

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> explicitPath_;
  std::shared_ptr<ObjectContext> context_;
  bool watchesForDamage_ = false;
  std::function<void()> onDamage_;
};

}  // namespace lq
