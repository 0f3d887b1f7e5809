// Implements category look-ups, find-or-create and the balancing category.
#include "corekit/LQCategoryController.h"

#include "corekit/LQCoreKit.h"
#include "corekit/LQFetching.h"
#include "platform/text/StringMatching.h"

namespace lq {

// Finds categories by name, type and owner in one context, and inserts one when the look-up comes
// back empty. The look-ups build a predicate and hand it to LQFirstMatch; find-or-create runs the
// plain-name look-up first, and the balancing category goes through find-or-create with a fixed
// name. The owner last set applies to each later call, so set it before them.
LQCategoryController::LQCategoryController(LQOperationDelegate* /*delegate*/, std::shared_ptr<ObjectContext> context)
    : context_(std::move(context)) {}

void LQCategoryController::setOwnerName(std::optional<std::string> ownerName) { ownerName_ = std::move(ownerName); }

// Look-ups

std::shared_ptr<ManagedObject> LQCategoryController::findCategoryWithName_andTransactionType(std::string_view name,
                                                                                             std::int64_t type) {
  return LQFirstMatch(*context_, LQEntity::Category,
                      Predicate::equal(LQAttribute::name, std::string(name)) &&
                          Predicate::equal(LQAttribute::type, type) && LQOwnerPredicate(ownerName_));
}

std::shared_ptr<ManagedObject> LQCategoryController::findCategoryWithChildName_andParentName_andTransactionType(
    std::string_view childName, std::string_view parentName, std::int64_t type) {
  // parentName is the key path "parent.name", so that test follows the relationship; type and
  // owner are tested on the child alone.
  return LQFirstMatch(*context_, LQEntity::Category,
                      Predicate::equal(LQAttribute::name, std::string(childName)) &&
                          Predicate::equal(LQAttribute::parentName, std::string(parentName)) &&
                          Predicate::equal(LQAttribute::type, type) && LQOwnerPredicate(ownerName_));
}

// Creation

std::shared_ptr<ManagedObject> LQCategoryController::findOrCreateCategoryWithName_andTransactionType(
    std::string_view name, std::int64_t type) {
  // Nothing but white space names no category: none is made of it.
  if (isBlankName(name)) return nullptr;
  // The look-up does not test the parent, so a subcategory with this name and type is returned
  // rather than a new top-level one made.
  if (auto found = findCategoryWithName_andTransactionType(name, type)) return found;
  auto category = context_->insertNewObjectForEntityForName(LQEntity::Category);
  if (!category) return nullptr;
  category->setValue_forKey(std::string(name), LQAttribute::name);
  category->setValue_forKey(type, LQAttribute::type);
  // With no owner the attribute stays unset, which is what LQOwnerPredicate matches for an absent
  // owner, so the next call finds this record.
  if (ownerName_) category->setValue_forKey(*ownerName_, LQAttribute::ownerName);
  return category;
}

std::optional<ObjectID> LQCategoryController::balancingCategoryIDForType(std::int64_t type) {
  auto category = findOrCreateCategoryWithName_andTransactionType(LQBalancingCategoryName, type);
  if (!category) return std::nullopt;
  return category->objectID();
}

}  // namespace lq
