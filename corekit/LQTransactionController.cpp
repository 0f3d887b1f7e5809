// Implements the create operations: reading the settings, finding or creating
// the description, payee and tag, and pushing the result into the parent.
#include "corekit/LQTransactionController.h"

#include <string>

#include "corekit/LQCoreKit.h"
#include "corekit/LQFetching.h"
#include "corekit/LQMetadataController.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/text/StringMatching.h"

namespace lq {

namespace {

// Reads settings entries, remembering the first problem met.
class SettingsReader {
 public:
  explicit SettingsReader(const ValueDictionary& settings) : settings_(settings) {}

  // Reads an entry that must be present. std::get_if matches the held type exactly and converts
  // nothing, so an integer under "amount" counts as the wrong type, not as a Decimal.
  template <typename T>
  std::optional<T> required(const char* key) {
    auto it = settings_.find(key);
    if (it == settings_.end() || isNone(it->second)) return note(std::string("missing \"") + key + "\"");
    if (auto* value = std::get_if<T>(&it->second)) return *value;
    return note(std::string("\"") + key + "\" has the wrong type");
  }

  // Absent and none both give an empty result without a problem. A wrong type also gives an empty
  // result but is noted, so callers must look at ok() to tell the two apart.
  template <typename T>
  std::optional<T> optional(const char* key) {
    auto it = settings_.find(key);
    if (it == settings_.end() || isNone(it->second)) return std::nullopt;
    if (auto* value = std::get_if<T>(&it->second)) return *value;
    note(std::string("\"") + key + "\" has the wrong type");
    return std::nullopt;
  }

  // A required date the store can hold; another one is refused, never cut to fit.
  std::optional<Date> date(const char* key) {
    auto value = required<Date>(key);
    // The value test comes first because required has already noted a missing or mistyped date.
    if (value && !isStorableDate(*value))
      return note(std::string("\"") + key + "\" is outside the years 1 to 9999 that the store can hold");
    return value;
  }

  // A name entry: absent, none, "" or nothing but white space all mean no name.
  std::optional<std::string> name(const char* key) {
    auto text = optional<std::string>(key);
    // Blankness is only tested: a name with text in it is returned with its surrounding spaces
    // kept, and it is looked up and stored in that form.
    if (text && isBlankName(*text)) return std::nullopt;
    return text;
  }

  const std::string& problem() const { return problem_; }
  bool ok() const { return problem_.empty(); }

 private:
  // Returns nullopt_t so that a reader of any value type can note a problem and return in one
  // statement.
  std::nullopt_t note(std::string problem) {
    // The first problem stays. With "amount" missing and "pending" mistyped, the report names
    // "amount", because that is read first.
    if (problem_.empty()) problem_ = std::move(problem);
    return std::nullopt;
  }
  // Held by reference, so the dictionary must outlive the reader.
  const ValueDictionary& settings_;
  std::string problem_;
};

// The new transaction record, with the identifier the settings chose when they chose one.
std::shared_ptr<ManagedObject> insertTransaction(ObjectContext& context, const std::optional<ObjectID>& id,
                                                 std::string& problem) {
  // Without a chosen identifier the context assigns one, and a null result can only mean that the
  // insertion failed.
  if (!id) {
    auto record = context.insertNewObjectForEntityForName(LQEntity::Transaction);
    if (!record) problem = "cannot create a transaction record";
    return record;
  }
  // Checked before the insertion, so an identifier of another entity never reaches the context.
  if (id->entityName() != LQEntity::Transaction || id->isNull()) {
    problem = "\"transaction_id\" names no transaction";
    return nullptr;
  }
  auto record = context.insertNewObjectWithID(*id);
  if (!record) problem = "a transaction with the identifier \"transaction_id\" exists already";
  return record;
}

// Null covers three cases alike: no identifier, an identifier of another entity, and a record that
// does not exist. An account's identifier passed as "category_id" therefore ends as a missing
// category.
std::shared_ptr<ManagedObject> recordOf(ObjectContext& context, const std::optional<ObjectID>& id, const char* entity) {
  if (!id || id->entityName() != entity) return nullptr;
  return context.existingObjectWithID(*id);
}

std::optional<std::string> ownerOf(const ManagedObject& account) {
  return account.stringValueForKey(LQAttribute::ownerName);
}

// No owner is stored as a none value, not as an empty string.
RecordValue ownerValue(const std::optional<std::string>& owner) { return owner ? RecordValue(*owner) : RecordValue{}; }

// Sets only the name and owner, which the entities made here share; anything further, such as a
// description's type, is up to the caller. Null means the insertion failed.
std::shared_ptr<ManagedObject> insertNamed(ObjectContext& context, const char* entity, const std::string& name,
                                           const std::optional<std::string>& owner) {
  auto record = context.insertNewObjectForEntityForName(entity);
  if (!record) return nullptr;
  record->setValue_forKey(name, LQAttribute::name);
  record->setValue_forKey(ownerValue(owner), LQAttribute::ownerName);
  return record;
}

// Each find-or-create below adds a record it had to make to `made`.

std::shared_ptr<ManagedObject> noteMade(std::shared_ptr<ManagedObject> record, std::vector<ObjectID>& made) {
  // A failed insertion passes through as null and is not listed, so the list holds only records
  // that exist in the context.
  if (record) made.push_back(record->objectID());
  return record;
}

// The type is part of the match: "Refund" used for an expense (0) and later for an income (1)
// gives two description records, while a second expense "Refund" reuses the first.
std::shared_ptr<ManagedObject> findOrCreateDescription(ObjectContext& context, const std::string& name,
                                                       std::int64_t type, const std::optional<std::string>& owner,
                                                       std::vector<ObjectID>& made) {
  if (auto found = LQFirstMatch(context, LQEntity::Description,
                                Predicate::equal(LQAttribute::name, name) &&
                                    Predicate::equal(LQAttribute::type, type) && LQOwnerPredicate(owner)))
    return found;
  auto record = insertNamed(context, LQEntity::Description, name, owner);
  if (record) record->setValue_forKey(type, LQAttribute::type);
  return noteMade(record, made);
}

std::shared_ptr<ManagedObject> findOrCreatePayee(const std::shared_ptr<ObjectContext>& context, const std::string& name,
                                                 const std::optional<std::string>& owner, std::vector<ObjectID>& made) {
  // The lookup is left to the metadata controller, working in this same context. The owner has to
  // be set before the search, which takes only the name.
  LQMetadataController metadata(nullptr, context);
  metadata.setOwnerName(owner);
  if (auto found = metadata.findExistingPayee(name)) return found;
  return noteMade(insertNamed(*context, LQEntity::Payee, name, owner), made);
}

std::shared_ptr<ManagedObject> findOrCreateTag(ObjectContext& context, const std::string& name,
                                               const std::optional<std::string>& owner, std::vector<ObjectID>& made) {
  if (auto found =
          LQFirstMatch(context, LQEntity::Tag, Predicate::equal(LQAttribute::name, name) && LQOwnerPredicate(owner)))
    return found;
  return noteMade(insertNamed(context, LQEntity::Tag, name, owner), made);
}

// Every attribute and to-one of a record, as the context sees it now.
ValueDictionary allValues(const ManagedObject& record, const Schema& schema) {
  // Creation and take-back both build their snapshots here, which is what makes the comparison in
  // deleteCreatedTransaction meaningful. To-many relationships are left out, so a change on that
  // side alone does not count as a change of the record.
  ValueDictionary values;
  const EntityDescription* entity = schema.entity(record.entityName());
  if (entity == nullptr) return values;
  for (const AttributeDescription& attribute : entity->attributes)
    values[attribute.name] = record.valueForKey(attribute.name);
  for (const RelationshipDescription& relationship : entity->relationships)
    if (!relationship.toMany) values[relationship.name] = record.valueForKey(relationship.name);
  return values;
}

}  // namespace

LQTransactionController::LQTransactionController(LQOperationDelegate* delegate, std::shared_ptr<ObjectContext> context)
    : delegate_(delegate), context_(std::move(context)) {}

// Reporting

std::optional<ObjectID> LQTransactionController::fail(const std::string& problem, SaveProblem kind) {
  // The kind is stored and the context rolled back before the delegate hears of the problem, so a
  // delegate that asks for lastProblemKind() gets this problem's kind.
  lastProblemKind_ = kind;
  context_->rollback();
  // Cleared so that the next create does not report records that were just rolled back.
  madeRecords_.clear();
  payeeCategoryBefore_.reset();
  if (delegate_) delegate_->operation_finishedWithProblem(this, problem);
  return std::nullopt;
}

// The common end of both creates: takes the snapshots, saves, and only then publishes the creation
// and tells the delegate. A failed save goes through fail and leaves lastCreation_ as the previous
// successful create set it.
std::optional<ObjectID> LQTransactionController::finish(const ObjectID& created) {
  LQCreatedTransaction creation;
  creation.transaction = created;
  if (auto record = context_->existingObjectWithID(created)) creation.values = allValues(*record, context_->schema());
  creation.createdRecords = std::move(madeRecords_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly for the next
  // create.
  madeRecords_.clear();
  // Taken after all values are set, so a newly made payee's snapshot already includes the category
  // it was taught. A snapshot from the moment of insertion would make the take-back see that payee
  // as changed.
  for (const ObjectID& id : creation.createdRecords)
    if (auto record = context_->existingObjectWithID(id))
      creation.createdValues.emplace(id, allValues(*record, context_->schema()));
  // payeeCategoryBefore_ is filled only when the create had both a payee and a category. An
  // engaged optional holding none is different from an empty one: it means the payee was taught
  // but had no category before.
  if (auto payee = std::get_if<ObjectID>(&creation.values[LQAttribute::payee]); payee && payeeCategoryBefore_) {
    creation.taughtPayee = *payee;
    creation.payeeCategoryBefore = std::move(*payeeCategoryBefore_);
    creation.payeeCategoryAfter = creation.values[LQAttribute::category];
  }
  payeeCategoryBefore_.reset();
  SaveResult saved = context_->save();
  if (!saved) return fail("the new records could not be saved: " + saved.problem, saved.kind);
  // Set before the delegate is called, so lastCreation() already describes this create inside the
  // callback.
  lastCreation_ = std::move(creation);
  if (delegate_) delegate_->operationfinishedSuccessfully(this);
  return created;
}

// Expense and income

std::optional<ObjectID> LQTransactionController::createTransactionWithSettings(const ValueDictionary& settings) {
  namespace K = LQSettingsKey;
  namespace A = LQAttribute;
  // All entries are read before the first check, so the problem reported is the first in this
  // reading order, whatever the dictionary's own order.
  SettingsReader read(settings);
  auto amount = read.required<Decimal>(K::amount);
  auto date = read.date(K::date);
  auto accountID = read.required<ObjectID>(K::account_id);
  auto type = read.required<std::int64_t>(K::type);
  auto pending = read.required<bool>(K::pending);
  auto categoryID = read.optional<ObjectID>(K::category_id);
  auto description = read.name(K::transaction_description);
  auto payeeName = read.name(K::payee);
  auto tagName = read.name(K::tag);
  auto notes = read.optional<std::string>(K::notes);
  auto identifier = read.optional<ObjectID>(K::transaction_id);
  // Past this point the required optionals hold values, which the dereferences below depend on.
  if (!read.ok()) return fail(read.problem());
  if (*type != LQTransactionTypeExpense && *type != LQTransactionTypeIncome)
    return fail("\"type\" must be 0 (expense) or 1 (income)");

  auto account = recordOf(*context_, accountID, LQEntity::Account);
  if (!account) return fail("the account does not exist");
  std::shared_ptr<ManagedObject> category;
  // An absent category is fine, but one that was given and cannot be found stops the create
  // instead of being dropped.
  if (categoryID) {
    category = recordOf(*context_, categoryID, LQEntity::Category);
    if (!category) return fail("the category does not exist");
  }
  // The account's owner scopes the lookups of description, payee and tag, and is written to those
  // that have to be made.
  auto owner = ownerOf(*account);

  std::string problem;
  // The account and category are resolved before anything is inserted. From here on, each failure
  // must leave through fail, whose rollback removes the half-filled record.
  auto transaction = insertTransaction(*context_, identifier, problem);
  if (!transaction) return fail(problem);
  transaction->setValue_forKey(*amount, A::amount);
  transaction->setValue_forKey(*date, A::date);
  transaction->setValue_forKey(*type, A::type);
  transaction->setValue_forKey(*pending, A::pending);
  transaction->setValue_forKey(account->objectID(), A::account);
  if (notes) transaction->setValue_forKey(*notes, A::notes);
  if (category) transaction->setValue_forKey(category->objectID(), A::category);
  if (description) {
    auto record = findOrCreateDescription(*context_, *description, *type, owner, madeRecords_);
    if (!record) return fail("cannot record the description");
    transaction->setValue_forKey(record->objectID(), A::description);
  }
  if (payeeName) {
    auto payee = findOrCreatePayee(context_, *payeeName, owner, madeRecords_);
    if (!payee) return fail("cannot record the payee");
    transaction->setValue_forKey(payee->objectID(), A::payee);
    // The form fills an empty category from this; without a category there is nothing new to learn.
    if (category) {
      // Read before the next line overwrites it. If the payee last had Food and this transaction
      // has Travel, the creation records Food as before and Travel as after, and a take-back
      // restores Food.
      payeeCategoryBefore_ = payee->valueForKey(A::last_used_category);
      payee->setValue_forKey(category->objectID(), A::last_used_category);
    }
  }
  if (tagName) {
    auto tag = findOrCreateTag(*context_, *tagName, owner, madeRecords_);
    if (!tag) return fail("cannot record the tag");
    transaction->setValue_forKey(tag->objectID(), A::tag);
  }
  return finish(transaction->objectID());
}

// Transfers

std::optional<ObjectID> LQTransactionController::createTransferWithSettings(const ValueDictionary& settings) {
  namespace K = LQSettingsKey;
  namespace A = LQAttribute;
  SettingsReader read(settings);
  auto sourceAmount = read.required<Decimal>(K::source_amount);
  auto destinationAmount = read.required<Decimal>(K::destination_amount);
  auto date = read.date(K::date);
  auto sourceID = read.required<ObjectID>(K::source_account_id);
  auto destinationID = read.required<ObjectID>(K::destination_account_id);
  auto pending = read.required<bool>(K::pending);
  auto description = read.name(K::transaction_description);
  auto notes = read.optional<std::string>(K::notes);
  auto identifier = read.optional<ObjectID>(K::transaction_id);
  if (!read.ok()) return fail(read.problem());

  auto source = recordOf(*context_, sourceID, LQEntity::Account);
  auto destination = recordOf(*context_, destinationID, LQEntity::Account);
  if (!source || !destination) return fail("an account of the transfer does not exist");
  // Compares identifiers, not pointers, so the same account reached through two record objects is
  // still refused.
  if (source->objectID() == destination->objectID()) return fail("a transfer needs two different accounts");

  std::string problem;
  auto transfer = insertTransaction(*context_, identifier, problem);
  if (!transfer) return fail(problem);
  // The source side uses the same amount and account attributes as an expense or income, and the
  // destination side has its own pair. The two amounts are stored as given, without being
  // compared.
  transfer->setValue_forKey(*sourceAmount, A::amount);
  transfer->setValue_forKey(*destinationAmount, A::destination_amount);
  transfer->setValue_forKey(*date, A::date);
  transfer->setValue_forKey(LQTransactionTypeTransfer, A::type);
  transfer->setValue_forKey(*pending, A::pending);
  transfer->setValue_forKey(source->objectID(), A::account);
  transfer->setValue_forKey(destination->objectID(), A::destination_account);
  if (notes) transfer->setValue_forKey(*notes, A::notes);
  if (description) {
    // The description belongs to the source account's owner, even when the destination has
    // another. No payee is involved, so finish records no taught payee for a transfer.
    auto record =
        findOrCreateDescription(*context_, *description, LQTransactionTypeTransfer, ownerOf(*source), madeRecords_);
    if (!record) return fail("cannot record the description");
    transfer->setValue_forKey(record->objectID(), A::description);
  }
  return finish(transfer->objectID());
}

// Taking a create back

bool LQTransactionController::isReferenced(const ObjectID& id) const {
  // Goes through the schema rather than a fixed list, so a new to-one relationship is covered once
  // the schema declares it. Each relationship pointing at the identifier's entity costs one
  // lookup, and the first match ends the search.
  for (const EntityDescription& entity : context_->schema().entities) {
    for (const RelationshipDescription& relationship : entity.relationships) {
      if (relationship.toMany || relationship.destination != id.entityName()) continue;
      if (LQFirstMatch(*context_, entity.name.c_str(), Predicate::equal(relationship.name, id))) return true;
    }
  }
  return false;
}

bool LQTransactionController::deleteCreatedTransaction(const LQCreatedTransaction& creation) {
  // fail always returns an empty optional, so has_value() turns its report and rollback into the
  // false this method returns.
  auto refuse = [this](const std::string& problem, SaveProblem kind = SaveProblem::Other) {
    return fail(problem, kind).has_value();
  };
  auto transaction = context_->existingObjectWithID(creation.transaction);
  if (!transaction) return refuse("the transaction no longer exists", SaveProblem::Gone);
  if (allValues(*transaction, context_->schema()) != creation.values)
    return refuse("the transaction was changed since", SaveProblem::Changed);
  // The comparison above covers only what this context sees now; the expectation repeats it when
  // the save writes.
  context_->expectValues(creation.transaction, creation.values);
  // The transaction goes before the records made for it: its own to-ones still name them, and
  // isReferenced would otherwise keep every one.
  if (!context_->deleteObject(*transaction)) return refuse("cannot delete the transaction");

  // A made record goes only when nothing refers to it any more and it still
  // holds what the create gave it: otherwise someone else uses or changed it.
  auto deleteMade = [&](const ObjectID& id) {
    auto record = context_->existingObjectWithID(id);
    // True here means there is nothing to delete, not that something was deleted. Only a refused
    // deletion returns false and stops the take-back.
    if (!record || isReferenced(id)) return true;
    ValueDictionary values = allValues(*record, context_->schema());
    // A record added to createdRecords by someone else may have no entry here. Its present values
    // then become the condition of the save, without a check that they are the original ones.
    if (auto created = creation.createdValues.find(id); created != creation.createdValues.end()) {
      if (values != created->second) return true;
      values = created->second;
    }
    context_->expectValues(id, values);
    // Guards against a reference that appears between the isReferenced check and the save.
    context_->expectUnreferenced(id);
    return context_->deleteObject(*record);
  };
  // A category may be the parent of another, so the others go first.
  for (const ObjectID& id : creation.createdRecords)
    if (id.entityName() != LQEntity::Category && !deleteMade(id)) return refuse("cannot delete a made record");
  // A payee made by this create may have been deleted just above, hence the test that it still
  // exists. A payee that has since learned another category keeps it: if the create set Travel and
  // it now holds Rent, Rent stays.
  if (creation.taughtPayee) {
    auto payee = context_->existingObjectWithID(*creation.taughtPayee);
    if (payee && payee->valueForKey(LQAttribute::last_used_category) == creation.payeeCategoryAfter) {
      context_->expectValues(*creation.taughtPayee, {{LQAttribute::last_used_category, creation.payeeCategoryAfter}});
      if (!payee->setValue_forKey(creation.payeeCategoryBefore, LQAttribute::last_used_category))
        return refuse("cannot put the payee's category back");
    }
  }
  // Categories also wait for the payee step: until the old category is back, the payee's
  // last_used_category may still name the made one, and isReferenced would keep it.
  for (const ObjectID& id : creation.createdRecords)
    if (id.entityName() == LQEntity::Category && !deleteMade(id)) return refuse("cannot delete a made record");

  // All deletions and the payee's restored category go into one save. If a condition left above no
  // longer holds, the save fails and refuse rolls everything back with the store's kind of
  // problem.
  SaveResult saved = context_->save();
  if (!saved) return refuse("the deletion could not be saved: " + saved.problem, saved.kind);
  if (delegate_) delegate_->operationfinishedSuccessfully(this);
  return true;
}

}  // namespace lq
