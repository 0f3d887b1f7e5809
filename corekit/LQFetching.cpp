// Implements the core kit's fetch helpers.
#include "corekit/LQFetching.h"

#include "corekit/LQCoreKit.h"

namespace lq {

Predicate LQOwnerPredicate(const std::optional<std::string>& ownerName) {
  return Predicate::equal(LQAttribute::ownerName, ownerName ? RecordValue(*ownerName) : RecordValue{});
}

}  // namespace lq
