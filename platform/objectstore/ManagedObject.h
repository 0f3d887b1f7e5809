// A record as one context sees it: a light handle (context + identifier) whose
// reads and writes go to that context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectstore/RecordValue.h"

namespace lq {

class ObjectContext;

// Use a record only where its context may be used (see ObjectContext). Two
// handles are equal when they name the same record in the same context.
class ManagedObject {
 public:
  ManagedObject(std::shared_ptr<ObjectContext> context, ObjectID id);

  const ObjectID& objectID() const { return id_; }
  const std::string& entityName() const { return id_.entityName(); }
  const std::shared_ptr<ObjectContext>& managedObjectContext() const { return context_; }

  // Attributes and to-ones
  // An attribute's value or a to-one's identifier; none for no value, an
  // unknown key or a record that no longer exists.
  RecordValue valueForKey(std::string_view key) const;
  // Sets an attribute (value of the attribute's type, or none) or a to-one
  // (identifier of the destination entity, or none). False, changing nothing,
  // for an unknown key, a wrong type, a date the store cannot hold (outside
  // the years 1 to 9999) or a record that no longer exists.
  bool setValue_forKey(RecordValue value, std::string_view key);

  std::optional<std::string> stringValueForKey(std::string_view key) const;
  std::optional<std::int64_t> integerValueForKey(std::string_view key) const;
  std::optional<bool> boolValueForKey(std::string_view key) const;
  std::optional<Decimal> decimalValueForKey(std::string_view key) const;
  std::optional<Date> dateValueForKey(std::string_view key) const;
  std::optional<ObjectID> objectIDForKey(std::string_view toOneKey) const;
  // The to-one's record in the same context, or null.
  std::shared_ptr<ManagedObject> objectForKey(std::string_view toOneKey) const;

  // To-many
  // How many records the to-many holds, as the context sees them.
  std::size_t countForKey(std::string_view toManyKey) const;

  // True when the record no longer exists in its context.
  bool isDeleted() const;

  friend bool operator==(const ManagedObject& a, const ManagedObject& b) {
    return a.context_ == b.context_ && a.id_ == b.id_;
  }

 private:
  std::shared_ptr<ObjectContext> context_;
  ObjectID id_;
};

}  // namespace lq
