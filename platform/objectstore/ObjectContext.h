// Object contexts: scratch pads of records over the store file. The main
// context writes to the file; private-queue contexts push into their parent.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/base/Dispatch.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/PersistentStore.h"
#include "platform/objectstore/StoreInternals.h"

namespace lq {

class ManagedObject;

namespace detail {
class FetchEngine;
}

// A context holds unsaved inserts, changes and deletions over what its parent
// (or, for a context without parent, the store file) holds. Everything it
// answers — look-ups, fetches, attribute reads — merges its own and its
// ancestors' unsaved changes over the file's rows.
//
// Threading: a main-queue context is used on the main thread only; a
// private-queue context is used inside performBlock only. A child may push into
// its parent (save) from its own queue while the parent is in use on the main
// thread: the parent's change set is guarded by a lock, so this is race-free.
//
// Lifetime: a context keeps its parent and its store alive. A main context
// replaced by a newer one stays fully usable: children made from it can still
// push into it, and saving it still writes to the file.
class ObjectContext : public std::enable_shared_from_this<ObjectContext> {
 public:
  enum class ConcurrencyType { MainQueue, PrivateQueue };

  // A context without parent, bound to the store file.
  static std::shared_ptr<ObjectContext> makeMainQueueContext(std::shared_ptr<PersistentStore> store);
  // A context with its own serial queue whose save pushes into `parent`.
  static std::shared_ptr<ObjectContext> makePrivateQueueContext(std::shared_ptr<ObjectContext> parent);
  ~ObjectContext();

  ConcurrencyType concurrencyType() const { return type_; }
  std::shared_ptr<ObjectContext> parentContext() const { return parent_; }
  const std::shared_ptr<PersistentStore>& persistentStore() const { return store_; }
  const Schema& schema() const { return store_->schema(); }

  // Queues
  // Runs `work` asynchronously: on the context's own queue, or on the main
  // queue for a main-queue context. Never runs it inline.
  void performBlock(Task work);
  // Private-queue contexts: runs `work` on the queue and waits for it.
  // Main-queue contexts: runs it at once (call on the main thread).
  void performBlockAndWait(const Task& work);

  // Records
  // A new record with the entity's default values, or null for an unknown
  // entity. Its identifier is final at once.
  std::shared_ptr<ManagedObject> insertNewObjectForEntityForName(std::string_view entityName);
  // The same with an identifier chosen beforehand (of the record's entity), so
  // that whoever chose it can later tell whether the record reached the file.
  // Null, inserting nothing, when a record with that identifier exists already
  // (here, in an ancestor or in the file), or the entity is unknown.
  std::shared_ptr<ManagedObject> insertNewObjectWithID(const ObjectID& id);
  // The record as this context sees it, or null when it does not exist (never
  // inserted, deleted, unknown entity, unusable store).
  std::shared_ptr<ManagedObject> existingObjectWithID(const ObjectID& id);
  // Marks the record deleted; false when it does not exist here.
  bool deleteObject(const ManagedObject& object);
  FetchResult executeFetchRequest(const FetchRequest& request);
  // The rows a dictionary request answers, handed over one at a time and
  // never as a dictionary each, so that a long list costs its cells alone.
  // False, with nothing visited, when the fetch fails or the request is not
  // for dictionaries.
  bool executeFetchRequest(const FetchRequest& request, const FetchRowVisitor& visitor);
  // A version of what this context's fetches answer: two equal versions mean
  // equal answers to the same request. It is the store's content version
  // (PersistentStore::contentVersion), and nothing when unsaved changes of
  // this context or an ancestor lie over the file's rows, or the store cannot
  // tell. Take it before the fetch it stands for.
  std::optional<StoreContentVersion> contentVersion() const;

  // Conditions
  // Changes decided from what a record held rely on it still holding that when
  // they reach the file. The save that writes them checks, inside its write
  // transaction, that the record exists with these values there (only the keys
  // given); otherwise it writes nothing and fails with SaveProblem::Changed.
  // Pushes carry the conditions to the parent with the changes.
  void expectValues(const ObjectID& id, const ValueDictionary& values);
  // The same for a record this context deletes: nothing outside the save's own
  // deletions may refer to it when the save writes.
  void expectUnreferenced(const ObjectID& id);

  // Changes
  bool hasChanges() const;
  // With a parent: pushes every unsaved change into the parent, which then has
  // them as its own unsaved changes; fails (changing nothing) when a changed
  // record no longer exists there. Without a parent: writes every change to
  // the file in one transaction, all or nothing. On failure the context keeps
  // all its changes.
  SaveResult save();
  // Forgets every unsaved change of this context (not its parent's).
  void rollback();

 private:
  friend class ManagedObject;
  friend class detail::FetchEngine;
  ObjectContext(ConcurrencyType type, std::shared_ptr<PersistentStore> store, std::shared_ptr<ObjectContext> parent);

  std::shared_ptr<ManagedObject> insert(const EntityDescription& entity, ObjectID id);
  // The record's values as seen here, or none when it does not exist.
  std::optional<ValueDictionary> valuesForObject(const ObjectID& id) const;
  bool setValueForObject(const ObjectID& id, std::string_view key, RecordValue value);
  // Every unsaved change seen here: the ancestors' with this context's on top.
  detail::ChangeLayer collectChanges() const;

  ConcurrencyType type_;
  std::shared_ptr<PersistentStore> store_;
  std::shared_ptr<ObjectContext> parent_;
  std::unique_ptr<SerialQueue> queue_;
  mutable std::mutex mutex_;  // guards layer_; held through a save to the file
  detail::ChangeLayer layer_;
};

}  // namespace lq
