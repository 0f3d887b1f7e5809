// Implements lq-store's additions and deletions in the shared store.
#include "tools/lq-store/Editing.h"

#include <vector>

#include "corekit/LQCategoryController.h"
#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "corekit/LQFetching.h"
#include "corekit/LQStoreSchema.h"
#include "platform/objectstore/ManagedObject.h"

namespace lq::tool {

namespace {

namespace A = LQAttribute;
namespace E = LQEntity;

using Object = std::shared_ptr<ManagedObject>;

// Runs one query for the commands below. No predicate means every record of the entity, and
// deleteAccount relies on the default limit of 0 not cutting the result short when it counts
// matches.
std::vector<Object> fetch(ObjectContext& context, const char* entity, std::optional<Predicate> predicate,
                          std::vector<SortDescriptor> sort = {}, std::size_t limit = 0) {
  auto request = FetchRequest::fetchRequestWithEntityName(entity);
  request.predicate = std::move(predicate);
  request.sortDescriptors = std::move(sort);
  request.fetchLimit = limit;
  return context.executeFetchRequest(request).objects;
}

// Returns null when nothing matches. No sort order is given, so when several records match, as
// with currencies sharing a code, callers must not depend on which one comes back.
Object first(ObjectContext& context, const char* entity, Predicate predicate) {
  auto found = fetch(context, entity, std::move(predicate), {}, 1);
  return found.empty() ? nullptr : found.front();
}

Predicate ownedBy(const std::string& owner) { return LQOwnerPredicate(owner); }
Predicate named(const std::string& name) { return Predicate::equal(A::name, name); }

// Saves, or forgets what this command changed so nothing half-made lingers.
Outcome saved(ObjectContext& context, std::string message) {
  // A command that changed nothing still succeeds with its message, without a write.
  if (!context.hasChanges()) return Outcome::success(std::move(message));
  SaveResult result = context.save();
  if (!result) {
    // The context outlives this call, so without the rollback the refused changes would stay
    // pending and go out with the next save.
    context.rollback();
    return Outcome::failure("cannot save the store: " + result.problem);
  }
  return Outcome::success(std::move(message));
}

// The new object is only pending in the context until saved() runs. A null return means that no
// value was set, and callers must check for it before using the object.
Object insert(ObjectContext& context, const char* entity, const ValueDictionary& values) {
  Object object = context.insertNewObjectForEntityForName(entity);
  if (!object) return nullptr;
  for (const auto& [key, value] : values) object->setValue_forKey(value, key);
  return object;
}

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

}  // namespace

// Uses the shared manager's own context and store path. On failure it returns null and fills the
// problem text; on success the text is left as it was.
std::shared_ptr<ObjectContext> openStoreContext(std::string& problem) {
  auto& manager = LQDataCloudController::sharedManager();
  auto context = manager.managedObjectContext();
  if (!context->persistentStore()->isUsable()) {
    problem = "cannot use the store at " + manager.storePath().string() + ": " + context->persistentStore()->problem();
    return nullptr;
  }
  return context;
}

// Opens the given path directly instead of going through the shared manager, with the same null
// and problem convention as openStoreContext.
std::shared_ptr<ObjectContext> openStoreContextReadOnly(const std::filesystem::path& path, std::string& problem) {
  auto store = PersistentStore::openReadOnly(path, LQStoreSchema());
  if (!store->isUsable()) {
    problem = "cannot use the store at " + path.string() + ": " + store->problem();
    return nullptr;
  }
  return ObjectContext::makeMainQueueContext(std::move(store));
}

// Matches the exact lower-case words only, so "Expense" gives no value.
std::optional<std::int64_t> transactionTypeFromName(std::string_view name) {
  if (name == "expense") return LQTransactionTypeExpense;
  if (name == "income") return LQTransactionTypeIncome;
  if (name == "transfer") return LQTransactionTypeTransfer;
  return std::nullopt;
}

std::string transactionTypeName(std::int64_t type) {
  switch (type) {
    case LQTransactionTypeExpense:
      return "expense";
    case LQTransactionTypeIncome:
      return "income";
    case LQTransactionTypeTransfer:
      return "transfer";
    // A stored type outside the three is shown as its number, so a listing or message still has
    // something to print. transactionTypeFromName does not read such a number back.
    default:
      return std::to_string(type);
  }
}

// Currencies and accounts

Outcome addCurrency(const std::shared_ptr<ObjectContext>& context, const std::string& code, const Decimal& rate,
                    bool distinct) {
  // Unless distinct is set, the code serves as the key. With EUR stored at 1.1, asking for 1.1
  // changes nothing, while asking for 1.2 updates that record in place, so whatever links to it
  // sees the new rate. With distinct set the lookup is skipped, and a second record with the same
  // code can be added.
  if (!distinct) {
    if (Object existing = first(*context, E::Currency, Predicate::equal(A::code, code))) {
      auto old = existing->decimalValueForKey(A::rate);
      std::string uri = existing->objectID().uriRepresentation();
      // A record without a rate does not count as equal; it goes on to receive the given one.
      if (old && *old == rate) return Outcome::success("currency " + quoted(code) + " exists: " + uri);
      existing->setValue_forKey(rate, A::rate);
      return saved(*context, "currency " + quoted(code) + " now has rate " + rate.toString() + ": " + uri);
    }
  }
  Object currency = insert(*context, E::Currency, {{A::code, code}, {A::rate, rate}});
  if (!currency) return Outcome::failure("cannot add a currency");
  return saved(*context, "added currency " + quoted(code) + ": " + currency->objectID().uriRepresentation());
}

// Account names are checked across all owners, not per owner, which matches deleteAccount finding
// an account by name alone.
Outcome addAccount(const std::shared_ptr<ObjectContext>& context, const NewAccount& account) {
  if (first(*context, E::Account, named(account.name)))
    return Outcome::failure("an account named " + quoted(account.name) + " exists already");

  Object currency;
  if (!account.distinctCurrency) {
    currency = first(*context, E::Currency, Predicate::equal(A::code, account.currencyCode));
    auto rate = currency ? currency->decimalValueForKey(A::rate) : std::nullopt;
    // Both sides are optional, so a stored currency without a rate also differs from a requested
    // one. When no rate is requested, the existing currency is used as it is. A conflict is
    // refused here because changing the rate would affect every account sharing the record.
    if (currency && account.rate && rate != account.rate)
      return Outcome::failure("currency " + quoted(account.currencyCode) + " exists with rate " +
                              (rate ? rate->toString() : "none") +
                              "; change it with 'add currency' or give the account --distinct-currency");
  }
  // Reached with no currency either because none has this code or because a distinct one was asked
  // for. The rate is 1 unless given.
  if (!currency) {
    currency = insert(*context, E::Currency,
                      {{A::code, account.currencyCode}, {A::rate, account.rate.value_or(Decimal::fromInt(1))}});
    if (!currency) return Outcome::failure("cannot add a currency");
  }

  // Without an explicit number the account goes last: the highest sort_id over all owners plus
  // one, so 7 gives 8. An empty store gives 1, and so does a top record without a sort_id. An
  // explicit number is taken as given, with no check for duplicates.
  std::int64_t sortID = 1;
  if (account.sortID) {
    sortID = *account.sortID;
  } else if (auto last = fetch(*context, E::Account, std::nullopt, {{A::sort_id, false}}, 1); !last.empty()) {
    sortID = last.front()->integerValueForKey(A::sort_id).value_or(0) + 1;
  }
  // The currency may itself be new and unsaved. The account links to it by object ID, and one save
  // writes both.
  Object created = insert(*context, E::Account,
                          {{A::name, account.name},
                           {A::ownerName, account.owner},
                           {A::sort_id, sortID},
                           {A::currency, currency->objectID()}});
  if (!created) {
    // Drops the currency that may have been inserted above, which would otherwise stay pending
    // without its account.
    context->rollback();
    return Outcome::failure("cannot add an account");
  }
  return saved(*context, "added account " + quoted(account.name) + ": " + created->objectID().uriRepresentation());
}

Outcome deleteAccount(const std::shared_ptr<ObjectContext>& context, const std::string& name) {
  auto accounts = fetch(*context, E::Account, named(name));
  if (accounts.empty()) return Outcome::failure("no account is named " + quoted(name));
  // Several accounts may carry the same name in the store, so the count is checked before anything
  // is deleted.
  if (accounts.size() > 1)
    return Outcome::failure(std::to_string(accounts.size()) + " accounts are named " + quoted(name) +
                            "; lq-store deletes only an account it can name unambiguously");
  // Taken before the deletion, so both messages can use it whatever becomes of the object.
  std::string uri = accounts.front()->objectID().uriRepresentation();
  if (!context->deleteObject(*accounts.front())) return Outcome::failure("cannot delete " + uri);
  return saved(*context, "deleted account " + quoted(name) + " and its transactions: " + uri);
}

// Categories, payees and tags

Outcome addCategory(const std::shared_ptr<ObjectContext>& context, const std::string& name, std::int64_t type,
                    const std::string& owner, const std::optional<std::string>& parentName) {
  // Works on the same context as the rest of the command. The owner is set before the lookup,
  // which is meant to search that owner's categories.
  LQCategoryController categories(nullptr, context);
  categories.setOwnerName(owner);
  // Stays empty for a top-level category. The same value serves the duplicate check and the new
  // record, so the two cannot disagree.
  RecordValue parent;
  if (parentName) {
    // The type is part of the search, so an expense category cannot be placed under an income one.
    Object found = categories.findCategoryWithName_andTransactionType(*parentName, type);
    if (!found)
      return Outcome::failure("owner " + quoted(owner) + " has no " + transactionTypeName(type) + " category named " +
                              quoted(*parentName));
    parent = found->objectID();
  }
  // A duplicate must match in name, type, owner and parent together. "Food" under "Travel" can
  // therefore stand beside "Food" under "Home".
  auto same = named(name) && Predicate::equal(A::type, type) && ownedBy(owner) && Predicate::equal(A::parent, parent);
  if (first(*context, E::Category, same))
    return Outcome::failure("owner " + quoted(owner) + " has that " + transactionTypeName(type) + " category already");
  Object created =
      insert(*context, E::Category, {{A::name, name}, {A::type, type}, {A::ownerName, owner}, {A::parent, parent}});
  if (!created) return Outcome::failure("cannot add a category");
  return saved(*context, "added category " + quoted(name) + ": " + created->objectID().uriRepresentation());
}

Outcome addPayee(const std::shared_ptr<ObjectContext>& context, const std::string& name, const std::string& owner,
                 const std::optional<std::string>& lastCategoryName) {
  // An owner's payees are one per name ignoring case: the store would keep the existing one in its place.
  if (Object existing = first(*context, E::Payee, Predicate::equalIgnoringCase(A::name, name) && ownedBy(owner)))
    return Outcome::failure("owner " + quoted(owner) + " has a payee named " +
                            quoted(existing->stringValueForKey(A::name).value_or(name)) + " already");
  RecordValue lastCategory;
  if (lastCategoryName) {
    // Matches by name and owner only, unlike addCategory's parent lookup, which also takes the
    // type. The name must match exactly, though the payee's own name is compared ignoring case.
    Object found = first(*context, E::Category, named(*lastCategoryName) && ownedBy(owner));
    if (!found)
      return Outcome::failure("owner " + quoted(owner) + " has no category named " + quoted(*lastCategoryName));
    lastCategory = found->objectID();
  }
  Object created =
      insert(*context, E::Payee, {{A::name, name}, {A::ownerName, owner}, {A::last_used_category, lastCategory}});
  if (!created) return Outcome::failure("cannot add a payee");
  return saved(*context, "added payee " + quoted(name) + ": " + created->objectID().uriRepresentation());
}

Outcome addTag(const std::shared_ptr<ObjectContext>& context, const std::string& name, const std::string& owner,
               bool isDefault) {
  if (first(*context, E::Tag, named(name) && ownedBy(owner)))
    return Outcome::failure("owner " + quoted(owner) + " has a tag named " + quoted(name) + " already");
  // Clears the owner's earlier defaults so that at most the new tag is one. This runs before the
  // insertion, so the fetch cannot pick up the new tag, and both changes go out in one save.
  if (isDefault) {
    for (const auto& other : fetch(*context, E::Tag, ownedBy(owner) && Predicate::equal(A::is_default, true)))
      other->setValue_forKey(false, A::is_default);
  }
  Object created = insert(*context, E::Tag, {{A::name, name}, {A::ownerName, owner}, {A::is_default, isDefault}});
  if (!created) {
    // The earlier defaults may already be cleared in the context; undoing that keeps the owner's
    // default when no new tag takes its place.
    context->rollback();
    return Outcome::failure("cannot add a tag");
  }
  return saved(*context, "added tag " + quoted(name) + ": " + created->objectID().uriRepresentation());
}

}  // namespace lq::tool
