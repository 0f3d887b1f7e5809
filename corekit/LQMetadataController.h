// Payee and tag look-ups in one context, scoped to one owner.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/LQOperationDelegate.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"

namespace lq {

// Every look-up works among the records of the current owner (setOwnerName; no
// owner means the records that have none), in the controller's context. Use it
// where its context may be used.
class LQMetadataController {
 public:
  // `delegate` is not kept: no look-up reports to one. The parameter keeps the
  // core kit's controllers constructed alike.
  LQMetadataController(LQOperationDelegate* delegate, std::shared_ptr<ObjectContext> context);

  void setOwnerName(std::optional<std::string> ownerName);
  const std::optional<std::string>& ownerName() const { return ownerName_; }

  // The payee with exactly that name; failing that, one whose name is equal
  // ignoring case (full Unicode case folding; accents still count). The first
  // in store order wins in each step. Null for "" or when none matches.
  std::shared_ptr<ManagedObject> findExistingPayee(std::string_view name);
  // The owner's first tag (store order) marked is_default, or null.
  std::shared_ptr<ManagedObject> defaultTagForTransactions();
  // That tag's name ("" for a tag without one), or nothing when there is no
  // such tag. The answer is kept with the owner and the context's content
  // version (ObjectContext::contentVersion) taken before the look-up: while
  // both stand, the same answer is given without looking again. A failed
  // look-up is never kept.
  std::optional<std::string> defaultTagNameForTransactions();
  // The owner's most recent transaction (by its date) of `type` whose
  // description, or payee (`byPayee`), has exactly that name: a description
  // of that type and owner, a payee of that owner, on an account of that
  // owner (a transfer's account is its source). Null for "" or when none
  // matches. One fetch, which the name's own
  // index starts: its cost follows the transactions of that one name.
  std::shared_ptr<ManagedObject> lastTransactionNamed(std::string_view name, bool byPayee, std::int64_t type);
  // Look-ups defaultTagNameForTransactions made in the store (tests count them).
  std::uint64_t defaultTagLookUps() const { return defaultTagLookUps_; }

 private:
  std::shared_ptr<ObjectContext> context_;
  std::optional<std::string> ownerName_;
  struct KeptDefaultTag {
    std::optional<std::string> owner;
    StoreContentVersion version;
    std::optional<std::string> name;
  };
  std::optional<KeptDefaultTag> keptDefaultTag_;
  std::uint64_t defaultTagLookUps_ = 0;
};

}  // namespace lq
