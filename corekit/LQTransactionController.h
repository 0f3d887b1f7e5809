// Creates expenses, incomes and transfers from settings dictionaries.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "corekit/LQOperationDelegate.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/objectstore/RecordValue.h"

namespace lq {

// Works in its own context (the widget gives it a private-queue save context
// whose parent is the main context); call the create operations on that
// context's queue, inside performBlock.
//
// Each create operation either
//  - makes its records, saves its context into the parent and only then calls
//    the delegate's operationfinishedSuccessfully (on the calling thread), or
//  - calls operation_finishedWithProblem and rolls its context back, so nothing
//    half-made is left there or in the parent.
// The delegate may be null; it must outlive the operation.
//
// Settings, with the value types required (a wrong type is a problem; an
// empty string counts as absent; unknown keys are ignored; a "date" outside
// the years 1 to 9999, which the store cannot hold, is a problem):
//   createTransactionWithSettings:
//     "amount" Decimal, "date" Date, "account_id" ObjectID of an Account,
//     "type" integer 0 (expense) or 1 (income), "pending" bool — required;
//     "category_id" ObjectID of a Transaction_category, "transaction_description",
//     "payee", "tag", "notes" strings, "transaction_id" — optional.
//   createTransferWithSettings:
//     "source_amount", "destination_amount" Decimal, "date" Date,
//     "source_account_id", "destination_account_id" ObjectIDs of two different
//     Accounts, "pending" bool — required; "transaction_description", "notes"
//     strings, "transaction_id" — optional.
// "transaction_id": the ObjectID the new Transaction_record gets, chosen by the
// caller beforehand (a new key of that entity), so that it can tell later
// whether the transaction reached the file; a problem when a record with it
// exists already. Without it the record gets a new identifier.
// Descriptions, payees and tags are found by name among the (source)
// account's owner's records — a description also by type — or created; a
// payee is found as LQMetadataController::findExistingPayee finds it, and its
// last_used_category becomes the transaction's category when there is one.
// What one create operation made, enough to take it back exactly.
struct LQCreatedTransaction {
  ObjectID transaction;
  // Every attribute and to-one of the transaction as the create left it.
  ValueDictionary values;
  // Records made for it: the description, payee and tag the create did not
  // find. Whoever made another record for the same entry (the form makes a new
  // category) adds it here.
  std::vector<ObjectID> createdRecords;
  // The values the create gave the records it made; a made record that no
  // longer holds them was changed by someone else since, and is kept.
  std::map<ObjectID, ValueDictionary> createdValues;
  // The payee whose last-used category the create set, and that category's
  // value before and after.
  std::optional<ObjectID> taughtPayee;
  RecordValue payeeCategoryBefore;
  RecordValue payeeCategoryAfter;
};

class LQTransactionController {
 public:
  LQTransactionController(LQOperationDelegate* delegate, std::shared_ptr<ObjectContext> context);

  const std::shared_ptr<ObjectContext>& context() const { return context_; }

  // The new Transaction_record's identifier, or nothing after a problem.
  std::optional<ObjectID> createTransactionWithSettings(const ValueDictionary& settings);
  std::optional<ObjectID> createTransferWithSettings(const ValueDictionary& settings);
  // What the last successful create made; nothing before one.
  const std::optional<LQCreatedTransaction>& lastCreation() const { return lastCreation_; }

  // Takes back what `creation` made, reported and pushed into the parent as a
  // create is: deletes the transaction, then each record made for it that no
  // other record refers to and that still holds what the create gave it, and
  // puts the payee's last-used category back when it is still the one the
  // create set. A problem, leaving everything as it was, when the transaction
  // no longer exists or no longer holds the values it was created with
  // (someone changed it since). It decides from the records as the context
  // sees them (reload the store first to see what other processes saved), and
  // leaves each thing it relied on as a condition of the save, so the write
  // that deletes checks them again with the write lock held: a change made
  // meanwhile fails that save and nothing is taken back.
  bool deleteCreatedTransaction(const LQCreatedTransaction& creation);
  // What kind of problem the last report of a problem was (Other for the
  // settings and records of a create; Changed or Gone for a take-back that
  // found its transaction changed or deleted; the store's kind for a save).
  SaveProblem lastProblemKind() const { return lastProblemKind_; }

 private:
  std::optional<ObjectID> fail(const std::string& problem, SaveProblem kind = SaveProblem::Other);
  std::optional<ObjectID> finish(const ObjectID& created);
  // Whether any record in the context has a to-one naming `id`.
  bool isReferenced(const ObjectID& id) const;

  LQOperationDelegate* delegate_;
  std::shared_ptr<ObjectContext> context_;
  std::optional<LQCreatedTransaction> lastCreation_;
  SaveProblem lastProblemKind_ = SaveProblem::None;
  // The records the create in progress made, besides the transaction.
  std::vector<ObjectID> madeRecords_;
  // The payee's last-used category before the create in progress set it.
  std::optional<RecordValue> payeeCategoryBefore_;
};

}  // namespace lq
