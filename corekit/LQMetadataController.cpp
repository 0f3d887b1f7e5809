// Implements payee and default-tag look-ups.
#include "corekit/LQMetadataController.h"

#include "corekit/LQCoreKit.h"
#include "corekit/LQFetching.h"

namespace lq {

namespace {

std::shared_ptr<ManagedObject> first(ObjectContext& context, const char* entity, Predicate predicate) {
  auto request = FetchRequest::fetchRequestWithEntityName(entity);
  request.predicate = std::move(predicate);
  request.fetchLimit = 1;
  auto result = context.executeFetchRequest(request);
  return result.objects.empty() ? nullptr : result.objects.front();
}

}  // namespace

LQMetadataController::LQMetadataController(LQOperationDelegate* delegate, std::shared_ptr<ObjectContext> context)
    : delegate_(delegate), context_(std::move(context)) {}

void LQMetadataController::setOwnerName(std::optional<std::string> ownerName) { ownerName_ = std::move(ownerName); }

std::shared_ptr<ManagedObject> LQMetadataController::findExistingPayee(std::string_view name) {
  if (name.empty()) return nullptr;
  if (auto exact = first(*context_, LQEntity::Payee,
                         Predicate::equal(LQAttribute::name, std::string(name)) && LQOwnerPredicate(ownerName_)))
    return exact;
  return first(*context_, LQEntity::Payee,
               Predicate::equalIgnoringCase(LQAttribute::name, std::string(name)) && LQOwnerPredicate(ownerName_));
}

std::shared_ptr<ManagedObject> LQMetadataController::defaultTagForTransactions() {
  return first(*context_, LQEntity::Tag,
               Predicate::equal(LQAttribute::is_default, true) && LQOwnerPredicate(ownerName_));
}

}  // namespace lq
