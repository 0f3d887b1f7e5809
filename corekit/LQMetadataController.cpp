// Implements payee and default-tag look-ups.
#include "corekit/LQMetadataController.h"

#include "corekit/LQCoreKit.h"
#include "corekit/LQFetching.h"

namespace lq {

// Answers payee, tag and latest-transaction questions for one owner in one context. Payee and tag
// look-ups go through LQFirstMatch, while the transaction look-up builds its own request because
// it needs a sort order. Only the default tag's name is remembered between calls, and that answer
// is checked against the current owner and the context's content version, so changing the owner
// needs no explicit reset.
LQMetadataController::LQMetadataController(LQOperationDelegate* /*delegate*/, std::shared_ptr<ObjectContext> context)
    : context_(std::move(context)) {}

void LQMetadataController::setOwnerName(std::optional<std::string> ownerName) { ownerName_ = std::move(ownerName); }

std::shared_ptr<ManagedObject> LQMetadataController::findExistingPayee(std::string_view name) {
  if (name.empty()) return nullptr;
  if (auto exact = LQFirstMatch(*context_, LQEntity::Payee,
                                Predicate::equal(LQAttribute::name, std::string(name)) && LQOwnerPredicate(ownerName_)))
    return exact;
  // Runs only after the exact fetch finds nothing. With "Cafe" and "cafe" both stored, asking for
  // "cafe" must give the second, while this looser fetch alone would give whichever comes first in
  // store order.
  return LQFirstMatch(
      *context_, LQEntity::Payee,
      Predicate::equalIgnoringCase(LQAttribute::name, std::string(name)) && LQOwnerPredicate(ownerName_));
}

std::shared_ptr<ManagedObject> LQMetadataController::lastTransactionNamed(std::string_view name, bool byPayee,
                                                                          std::int64_t type) {
  namespace A = LQAttribute;
  if (name.empty()) return nullptr;
  // Prefix of the key paths below: payee.name and payee.ownerName when byPayee is set, otherwise
  // description.name and description.ownerName.
  const std::string via = byPayee ? A::payee : A::description;
  const RecordValue owner = ownerName_ ? RecordValue(*ownerName_) : RecordValue{};
  auto request = FetchRequest::fetchRequestWithEntityName(LQEntity::Transaction);
  Predicate predicate =
      Predicate::equal(via + "." + A::name, std::string(name)) && Predicate::equal(via + "." + A::ownerName, owner) &&
      Predicate::equal(std::string(A::account) + "." + A::ownerName, owner) && Predicate::equal(A::type, type);
  // Descriptions are kept per type as well; payees serve every type.
  if (!byPayee) predicate = std::move(predicate) && Predicate::equal(via + "." + A::type, type);
  request.predicate = std::move(predicate);
  // Newest date first, so the limit of one keeps the latest transaction rather than an arbitrary
  // match.
  request.sortDescriptors = {SortDescriptor{A::date, false}};
  request.fetchLimit = 1;
  FetchResult result = context_->executeFetchRequest(request);
  return result.objects.empty() ? nullptr : result.objects.front();
}

std::shared_ptr<ManagedObject> LQMetadataController::defaultTagForTransactions() {
  return LQFirstMatch(*context_, LQEntity::Tag,
                      Predicate::equal(LQAttribute::is_default, true) && LQOwnerPredicate(ownerName_));
}

std::optional<std::string> LQMetadataController::defaultTagNameForTransactions() {
  // Taken before the look-up: an answer read after it is current while the version stands.
  const std::optional<StoreContentVersion> version = context_->contentVersion();
  // The kept name may itself be nothing, since the absence of a default tag is remembered too.
  // Without a version the test fails and the store is asked again.
  if (version && keptDefaultTag_ && keptDefaultTag_->version == *version && keptDefaultTag_->owner == ownerName_)
    return keptDefaultTag_->name;
  ++defaultTagLookUps_;
  bool answered = false;
  auto tag = LQFirstMatch(*context_, LQEntity::Tag,
                          Predicate::equal(LQAttribute::is_default, true) && LQOwnerPredicate(ownerName_), answered);
  std::optional<std::string> name;
  if (tag) name = tag->stringValueForKey(LQAttribute::name).value_or("");
  // Kept only while the version still holds after the look-up (no push into the context meanwhile).
  if (version && answered && context_->contentVersion() == version)
    keptDefaultTag_ = KeptDefaultTag{ownerName_, *version, name};
  else
    keptDefaultTag_.reset();
  return name;
}

}  // namespace lq
