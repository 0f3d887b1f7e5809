// Implements the core kit's fetch helpers.
#include "corekit/LQFetching.h"

#include <utility>

#include "corekit/LQCoreKit.h"

namespace lq {

// Builds the owner filter, in which an absent owner becomes an empty value, and runs the
// one-record fetch, whose shorter form forwards to the longer and drops the success flag.
Predicate LQOwnerPredicate(const std::optional<std::string>& ownerName) {
  return Predicate::equal(LQAttribute::ownerName, ownerName ? RecordValue(*ownerName) : RecordValue{});
}

std::shared_ptr<ManagedObject> LQFirstMatch(ObjectContext& context, const char* entity, Predicate predicate) {
  bool answered = false;
  return LQFirstMatch(context, entity, std::move(predicate), answered);
}

std::shared_ptr<ManagedObject> LQFirstMatch(ObjectContext& context, const char* entity, Predicate predicate,
                                            bool& answered) {
  auto request = FetchRequest::fetchRequestWithEntityName(entity);
  request.predicate = std::move(predicate);
  request.fetchLimit = 1;
  auto result = context.executeFetchRequest(request);
  // Null with answered true means nothing matched; null with answered false means the fetch itself
  // failed.
  answered = result.succeeded;
  return result.objects.empty() ? nullptr : result.objects.front();
}

}  // namespace lq
