// Category look-ups and creation in one context, scoped to one owner.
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

// Every call works among the categories of the current owner (setOwnerName;
// no owner means the categories that have none) and of the given type, in the
// controller's context, so unsaved categories there are found too. Names match
// exactly (case and accents count). Use it where its context may be used.
class LQCategoryController {
 public:
  // `delegate` is not kept: no category operation reports to one. The parameter
  // keeps the core kit's controllers constructed alike.
  LQCategoryController(LQOperationDelegate* delegate, std::shared_ptr<ObjectContext> context);

  void setOwnerName(std::optional<std::string> ownerName);
  const std::optional<std::string>& ownerName() const { return ownerName_; }
  const std::shared_ptr<ObjectContext>& context() const { return context_; }

  // Look-ups
  // The first category (in store order) with that whole name, or null.
  std::shared_ptr<ManagedObject> findCategoryWithName_andTransactionType(std::string_view name, std::int64_t type);
  // The first category named `childName` whose parent is named `parentName`, or null.
  std::shared_ptr<ManagedObject> findCategoryWithChildName_andParentName_andTransactionType(std::string_view childName,
                                                                                            std::string_view parentName,
                                                                                            std::int64_t type);

  // Creation
  // The category found by name, or a new top-level one with that name, type
  // and owner inserted into the context (not saved). Null when the name is
  // blank (nothing but white space names no category) or the context cannot insert.
  std::shared_ptr<ManagedObject> findOrCreateCategoryWithName_andTransactionType(std::string_view name,
                                                                                 std::int64_t type);
  // The identifier of the category stored as "Balancing transaction" for this
  // type and owner, created (unsaved) when missing.
  std::optional<ObjectID> balancingCategoryIDForType(std::int64_t type);

 private:
  std::shared_ptr<ObjectContext> context_;
  std::optional<std::string> ownerName_;
};

}  // namespace lq
