// The core kit's fetch helpers: the owner filter and the first-match fetch its look-ups share.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"

namespace lq {

// "ownerName = owner", where no owner matches the records that have none.
Predicate LQOwnerPredicate(const std::optional<std::string>& ownerName);

// The first record of `entity` in store order that matches `predicate` in the
// context (its unsaved records included), or null.
std::shared_ptr<ManagedObject> LQFirstMatch(ObjectContext& context, const char* entity, Predicate predicate);
// The same; `answered` tells a failed fetch from no match.
std::shared_ptr<ManagedObject> LQFirstMatch(ObjectContext& context, const char* entity, Predicate predicate,
                                            bool& answered);

}  // namespace lq
