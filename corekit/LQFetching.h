// The core kit's fetch helpers: the owner filter its look-ups share.
#pragma once

#include <optional>
#include <string>

#include "platform/store/FetchRequest.h"

namespace lq {

// "ownerName = owner", where no owner matches the records that have none.
Predicate LQOwnerPredicate(const std::optional<std::string>& ownerName);

}  // namespace lq
