// Records written into a fuzz target's own small store; any refusal is a bug
// of the target, so it traps at once.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/objectstore/RecordValue.h"

namespace lq::fuzz {

inline ObjectID insertOrTrap(ObjectContext& context, const char* entity, const ValueDictionary& values) {
  auto object = context.insertNewObjectForEntityForName(entity);
  if (!object) __builtin_trap();
  for (const auto& [key, value] : values) {
    if (!object->setValue_forKey(value, key)) __builtin_trap();
  }
  return object->objectID();
}

}  // namespace lq::fuzz
