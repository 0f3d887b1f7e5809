// Implements record handles: typed reads and checked writes through the context.
#include "platform/objectstore/ManagedObject.h"

#include "platform/objectstore/FetchExecution.h"
#include "platform/objectstore/ObjectContext.h"

namespace lq {

namespace {

template <typename T>
std::optional<T> typed(const RecordValue& value) {
  // The stored type must match exactly, with no conversion: an integer read as a bool gives
  // nullopt, just as a none value does.
  if (auto* v = std::get_if<T>(&value)) return *v;
  return std::nullopt;
}

}  // namespace

// The handle shares ownership of its context, keeping it alive. The context must not be null,
// since the methods dereference it unchecked.
ManagedObject::ManagedObject(std::shared_ptr<ObjectContext> context, ObjectID id)
    : context_(std::move(context)), id_(std::move(id)) {}

// Attributes and to-ones

RecordValue ManagedObject::valueForKey(std::string_view key) const {
  // Values are looked up in the context on each call and not kept in the handle, so a later read
  // sees what the context holds by then.
  auto values = context_->valuesForObject(id_);
  if (!values) return {};
  auto it = values->find(key);
  // A key missing from the values reads as none, so callers can't tell an unknown key from one
  // without a value.
  return it == values->end() ? RecordValue{} : it->second;
}

bool ManagedObject::setValue_forKey(RecordValue value, std::string_view key) {
  return context_->setValueForObject(id_, key, std::move(value));
}

std::optional<std::string> ManagedObject::stringValueForKey(std::string_view key) const {
  return typed<std::string>(valueForKey(key));
}
std::optional<std::int64_t> ManagedObject::integerValueForKey(std::string_view key) const {
  return typed<std::int64_t>(valueForKey(key));
}
std::optional<bool> ManagedObject::boolValueForKey(std::string_view key) const { return typed<bool>(valueForKey(key)); }
std::optional<Decimal> ManagedObject::decimalValueForKey(std::string_view key) const {
  return typed<Decimal>(valueForKey(key));
}
std::optional<Date> ManagedObject::dateValueForKey(std::string_view key) const { return typed<Date>(valueForKey(key)); }
std::optional<ObjectID> ManagedObject::objectIDForKey(std::string_view toOneKey) const {
  return typed<ObjectID>(valueForKey(toOneKey));
}

std::shared_ptr<ManagedObject> ManagedObject::objectForKey(std::string_view toOneKey) const {
  // A to-one that is unset, or a key holding another type, ends here as null without asking the
  // context for a record.
  auto id = objectIDForKey(toOneKey);
  return id ? context_->existingObjectWithID(*id) : nullptr;
}

// To-many

std::size_t ManagedObject::countForKey(std::string_view toManyKey) const {
  return detail::FetchEngine::countRelated(*context_, id_, toManyKey);
}

// This is the same lookup valueForKey starts with, so while it finds nothing, the typed reads
// return nullopt too.
bool ManagedObject::isDeleted() const { return !context_->valuesForObject(id_); }

}  // namespace lq
