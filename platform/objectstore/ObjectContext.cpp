// Implements object contexts: unsaved changes, look-ups, pushes and saves.
#include "platform/objectstore/ObjectContext.h"

#include <cassert>
#include <vector>

#include "platform/objectstore/FetchExecution.h"
#include "platform/objectstore/ManagedObject.h"

namespace lq {

namespace {

// Shared by all contexts and atomic because contexts may insert from different queues. Each insert
// takes the next number, starting at 1, so records inserted in different contexts can still be put
// in one order.
std::atomic<std::uint64_t> insertionSequence{0};

}  // namespace

// Creation

ObjectContext::ObjectContext(ConcurrencyType type, std::shared_ptr<PersistentStore> store,
                             std::shared_ptr<ObjectContext> parent)
    : type_(type), store_(std::move(store)), parent_(std::move(parent)) {
  // A main-queue context leaves queue_ null, and performBlock and performBlockAndWait take that
  // null to mean the main queue.
  if (type_ == ConcurrencyType::PrivateQueue) queue_ = std::make_unique<SerialQueue>("lq.store.context");
}

ObjectContext::~ObjectContext() = default;

std::shared_ptr<ObjectContext> ObjectContext::makeMainQueueContext(std::shared_ptr<PersistentStore> store) {
  assert(store && "a main context needs a store");
  return std::shared_ptr<ObjectContext>(new ObjectContext(ConcurrencyType::MainQueue, std::move(store), nullptr));
}

std::shared_ptr<ObjectContext> ObjectContext::makePrivateQueueContext(std::shared_ptr<ObjectContext> parent) {
  assert(parent && "a private context needs a parent");
  // Read in a statement of its own: inside the call below, the move of `parent` could happen
  // before `parent->store_` is read.
  auto store = parent->store_;
  return std::shared_ptr<ObjectContext>(
      new ObjectContext(ConcurrencyType::PrivateQueue, std::move(store), std::move(parent)));
}

// Queues

void ObjectContext::performBlock(Task work) {
  if (queue_) {
    queue_->async(std::move(work));
    return;
  }
  MainQueue::shared().async(std::move(work));
}

// On a main-queue context the work runs directly on the calling thread, with no hop to the main
// queue, so the caller must already be where that context may be used.
void ObjectContext::performBlockAndWait(const Task& work) {
  if (queue_) {
    queue_->sync(work);
    return;
  }
  work();
}

// Records

std::shared_ptr<ManagedObject> ObjectContext::insertNewObjectForEntityForName(std::string_view entityName) {
  const EntityDescription* entity = schema().entity(entityName);
  if (!entity) return nullptr;
  return insert(*entity, ObjectID(entity->name, newRecordKey()));
}

std::shared_ptr<ManagedObject> ObjectContext::insertNewObjectWithID(const ObjectID& id) {
  const EntityDescription* entity = schema().entity(id.entityName());
  // An identifier that is already visible, whether from this context, an ancestor or the file, is
  // refused, so an insert never takes over an existing record.
  if (!entity || id.isNull() || valuesForObject(id)) return nullptr;
  return insert(*entity, id);
}

std::shared_ptr<ManagedObject> ObjectContext::insert(const EntityDescription& entity, ObjectID id) {
  detail::PendingRecord record;
  record.inserted = true;
  record.sequence = ++insertionSequence;
  // Attributes without a default get no entry at all; an absent key stands for no value.
  for (const auto& a : entity.attributes)
    if (!isNone(a.defaultValue)) record.values.emplace(a.name, a.defaultValue);
  {
    std::lock_guard lock(mutex_);
    layer_.changed.emplace(id, std::move(record));
  }
  return std::make_shared<ManagedObject>(shared_from_this(), std::move(id));
}

std::shared_ptr<ManagedObject> ObjectContext::existingObjectWithID(const ObjectID& id) {
  if (!valuesForObject(id)) return nullptr;
  return std::make_shared<ManagedObject>(shared_from_this(), id);
}

bool ObjectContext::deleteObject(const ManagedObject& object) {
  const ObjectID& id = object.objectID();
  // This look-up locks mutex_ itself, so it has to finish before the lock below is taken.
  if (!valuesForObject(id)) return false;
  std::lock_guard lock(mutex_);
  auto it = layer_.changed.find(id);
  bool insertedHere = it != layer_.changed.end() && it->second.inserted;
  if (it != layer_.changed.end()) layer_.changed.erase(it);
  // A record inserted in this context is unknown further up, so dropping its entry is enough. Any
  // other record needs a deletion mark, which hides it here and is carried up by save().
  if (!insertedHere) layer_.deleted.insert(id);
  return true;
}

FetchResult ObjectContext::executeFetchRequest(const FetchRequest& request) {
  return detail::FetchEngine::execute(*this, request);
}

bool ObjectContext::executeFetchRequest(const FetchRequest& request, const FetchRowVisitor& visitor) {
  return detail::FetchEngine::visit(*this, request, visitor);
}

std::optional<StoreContentVersion> ObjectContext::contentVersion() const {
  // A version describes the file alone, so unsaved changes here or in any ancestor mean that it
  // would not describe what this context sees.
  for (const ObjectContext* context = this; context; context = context->parent_.get())
    if (context->hasChanges()) return std::nullopt;
  return store_->contentVersion();
}

std::optional<ValueDictionary> ObjectContext::valuesForObject(const ObjectID& id) const {
  if (!schema().entity(id.entityName()) || id.isNull()) return std::nullopt;
  // Changes found on the way up, nearest first; the base is the first insert
  // met or the file's row.
  std::vector<ValueDictionary> overlays;
  std::optional<ValueDictionary> base;
  // The nearest context decides first: a deletion ends the search, and an insert ends the climb
  // because nothing above it matters. Only one context's mutex is held at a time.
  for (const ObjectContext* context = this; context && !base; context = context->parent_.get()) {
    std::lock_guard lock(context->mutex_);
    if (context->layer_.deleted.count(id)) return std::nullopt;
    auto it = context->layer_.changed.find(id);
    if (it == context->layer_.changed.end()) continue;
    if (it->second.inserted) {
      base.emplace();
      detail::applyValues(*base, it->second.values);
    } else {
      overlays.push_back(it->second.values);
    }
  }
  if (!base) base = detail::StoreAccess::fileValues(*store_, id);
  if (!base) return std::nullopt;
  // Overlays were gathered nearest first, so they are applied backwards. With "A" in the file, "B"
  // in the parent and "C" here, the list is C, B; applying B and then C leaves "C".
  for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) detail::applyValues(*base, *it);
  return base;
}

bool ObjectContext::setValueForObject(const ObjectID& id, std::string_view key, RecordValue value) {
  const EntityDescription* entity = schema().entity(id.entityName());
  if (!entity) return false;
  if (const AttributeDescription* a = entity->attribute(key)) {
    if (!detail::valueFitsColumn(value, {a->type, {}})) return false;
  } else if (const RelationshipDescription* r = entity->relationship(key); r && !r->toMany) {
    // A to-one is checked as a string column that also names its destination entity. To-many keys
    // fall through to the refusal below.
    if (!detail::valueFitsColumn(value, {AttributeType::String, r->destination})) return false;
  } else {
    return false;
  }
  if (!valuesForObject(id)) return false;
  std::lock_guard lock(mutex_);
  auto it = layer_.changed.find(id);
  if (it == layer_.changed.end()) {
    detail::PendingRecord record;
    record.values.emplace(std::string(key), std::move(value));
    layer_.changed.emplace(id, std::move(record));
  } else if (it->second.inserted && isNone(value)) {
    // An inserted record has no older value beneath it, so clearing a key just removes it. For a
    // changed record the none is stored, since it is itself the change that must override the
    // value below.
    it->second.values.erase(std::string(key));
  } else {
    it->second.values.insert_or_assign(std::string(key), std::move(value));
  }
  return true;
}

detail::ChangeLayer ObjectContext::collectChanges() const {
  std::vector<const ObjectContext*> chain;
  for (const ObjectContext* context = this; context; context = context->parent_.get()) chain.push_back(context);
  detail::ChangeLayer all;
  // Runs from the root context down to this one, so that nearer changes are merged over those of
  // their ancestors.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    std::lock_guard lock((*it)->mutex_);
    detail::mergeLayer(all, (*it)->layer_);
  }
  return all;
}

// Conditions

void ObjectContext::expectValues(const ObjectID& id, const ValueDictionary& values) {
  std::lock_guard lock(mutex_);
  // Creates the entry even when `values` is empty.
  ValueDictionary& expected = layer_.expected[id];
  // The first look decided the change: a later one does not loosen it.
  for (const auto& [key, value] : values) expected.try_emplace(key, value);
}

void ObjectContext::expectUnreferenced(const ObjectID& id) {
  std::lock_guard lock(mutex_);
  layer_.unreferenced.insert(id);
}

// Changes

bool ObjectContext::hasChanges() const {
  std::lock_guard lock(mutex_);
  return !layer_.empty();
}

void ObjectContext::rollback() {
  std::lock_guard lock(mutex_);
  // Drops the recorded conditions together with the changes; the parent's layer is untouched.
  layer_ = {};
}

SaveResult ObjectContext::save() {
  if (!parent_) {
    std::lock_guard lock(mutex_);
    if (layer_.empty()) return {true, {}};
    // The lock is held across the write, so no change can slip in between writing the layer and
    // clearing it. A failed write keeps the layer, and save() can be tried again.
    SaveResult result = detail::StoreAccess::write(*store_, layer_);
    if (result) layer_ = {};
    return result;
  }

  detail::ChangeLayer mine;
  {
    std::lock_guard lock(mutex_);
    mine = layer_;
  }
  if (mine.empty()) return {true, {}};
  for (const auto& [id, record] : mine.changed) {
    // Inserted records are exempt, as the parent cannot know them yet. A refusal comes before the
    // merge, leaving both layers as they were.
    if (!record.inserted && !parent_->valuesForObject(id))
      return {false, "a changed " + id.entityName() + " record no longer exists in the parent context"};
  }
  {
    std::lock_guard lock(parent_->mutex_);
    // Saving a child only moves its changes up one level; they reach the file when the context
    // without a parent saves.
    detail::mergeLayer(parent_->layer_, mine);
  }
  std::lock_guard lock(mutex_);
  layer_ = {};
  return {true, {}};
}

}  // namespace lq
