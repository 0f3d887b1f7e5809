// Implements the account details look-up on the store's current main context.
#include "hosts/extension/AccountDetails.h"

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"

namespace lq {

// Fetches the accounts whose name equals the given one through the shared manager's context and
// copies the owner name and currency code of the first hit into a plain struct, so the caller
// holds no managed object.
std::optional<AccountDetails> accountDetailsNamed(std::string_view name) {
  auto request = FetchRequest::fetchRequestWithEntityName(LQEntity::Account);
  request.predicate = Predicate::equal(LQAttribute::name, std::string(name));
  FetchResult result = LQDataCloudController::sharedManager().managedObjectContext()->executeFetchRequest(request);
  if (result.objects.empty()) return std::nullopt;
  const auto& account = result.objects.front();
  AccountDetails details;
  details.ownerName = account->stringValueForKey(LQAttribute::ownerName).value_or("");
  // The currency is a record of its own, so its code takes a second step.
  if (auto currency = account->objectForKey(LQAttribute::currency))
    details.currencyCode = currency->stringValueForKey(LQAttribute::code).value_or("");
  return details;
}

}  // namespace lq
