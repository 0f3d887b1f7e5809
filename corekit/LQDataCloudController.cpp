// Implements the shared store manager: the file's location and the main context.
#include "corekit/LQDataCloudController.h"

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "lq/Identifiers.h"
#include "platform/system/XdgDirectories.h"

namespace lq {

LQDataCloudController& LQDataCloudController::sharedManager() {
  static LQDataCloudController manager;
  return manager;
}

// Location

std::optional<std::filesystem::path> LQDataCloudController::defaultStorePath() {
  auto base = xdgDataHome();
  if (!base) return std::nullopt;
  return *base / AppGroupSuiteName / "LQToday.sqlite";
}

void LQDataCloudController::setStorePath(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  explicitPath_ = std::move(path);
  context_.reset();
}

std::filesystem::path LQDataCloudController::storePath() const {
  std::lock_guard lock(mutex_);
  return pathLocked();
}

std::filesystem::path LQDataCloudController::pathLocked() const {
  return explicitPath_ ? *explicitPath_ : defaultStorePath().value_or(std::filesystem::path());
}

// Contexts

namespace {

// The records the core kit finds or creates by name, keyed as it finds them, so
// that two writers creating the same name at once leave one record.
std::unordered_map<std::string, MergeKey> findOrCreateMergeKeys() {
  namespace A = LQAttribute;
  return {
      {LQEntity::Description, MergeKey{{A::name, A::type, A::ownerName}, {}}},
      {LQEntity::Category, MergeKey{{A::name, A::type, A::ownerName}, {}}},
      {LQEntity::Payee, MergeKey{{A::ownerName}, A::name}},
      {LQEntity::Tag, MergeKey{{A::name, A::ownerName}, {}}},
  };
}

}  // namespace

std::shared_ptr<ObjectContext> LQDataCloudController::openLocked() {
  std::filesystem::path path = pathLocked();
  // With no path at all the store stays unusable rather than landing in the working directory.
  IntegrityChecking checking;
  checking.background = watchesForDamage_;
  auto store = PersistentStore::open(path, LQStoreSchema(), checking);
  store->setMergeKeys(findOrCreateMergeKeys());
  if (onDamage_) store->setDamageHandler(onDamage_);
  context_ = ObjectContext::makeMainQueueContext(std::move(store));
  return context_;
}

std::shared_ptr<ObjectContext> LQDataCloudController::managedObjectContext() {
  std::lock_guard lock(mutex_);
  if (context_) return context_;
  return openLocked();
}

void LQDataCloudController::setWatchesForDamage(bool watch, std::function<void()> onDamage) {
  std::lock_guard lock(mutex_);
  watchesForDamage_ = watch;
  onDamage_ = std::move(onDamage);
}

void LQDataCloudController::recreateContextAndStore(bool) {
  std::lock_guard lock(mutex_);
  // The open connection serves again while it holds the file at the store's
  // path: a new one would read the whole schema at each opening of the form
  // and sync the directory at its first save. Other processes' commits show
  // either way; the new context and the forgotten rows make it a reload.
  if (context_) {
    const auto& store = context_->persistentStore();
    if (store && store->path() == pathLocked() && store->reload()) {
      context_ = ObjectContext::makeMainQueueContext(store);
      return;
    }
  }
  // Closed before the file at the path is opened: a connection still open on a
  // replaced file would pair the new file with the old file's write-ahead log.
  context_.reset();
  openLocked();
}

}  // namespace lq
