// Creates expenses, incomes and transfers from settings dictionaries.
#pragma once

#include <memory>
#include <optional>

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
//     "payee", "tag", "notes" strings — optional.
//   createTransferWithSettings:
//     "source_amount", "destination_amount" Decimal, "date" Date,
//     "source_account_id", "destination_account_id" ObjectIDs of two different
//     Accounts, "pending" bool — required; "transaction_description", "notes"
//     strings — optional.
// Descriptions, payees and tags are found by name among the (source)
// account's owner's records — a description also by type — or created; a
// payee is found as LQMetadataController::findExistingPayee finds it, and its
// last_used_category becomes the transaction's category when there is one.
class LQTransactionController {
 public:
  LQTransactionController(LQOperationDelegate* delegate, std::shared_ptr<ObjectContext> context);

  const std::shared_ptr<ObjectContext>& context() const { return context_; }

  // The new Transaction_record's identifier, or nothing after a problem.
  std::optional<ObjectID> createTransactionWithSettings(const ValueDictionary& settings);
  std::optional<ObjectID> createTransferWithSettings(const ValueDictionary& settings);

 private:
  std::optional<ObjectID> fail(const std::string& problem);
  std::optional<ObjectID> finish(const ObjectID& created);

  LQOperationDelegate* delegate_;
  std::shared_ptr<ObjectContext> context_;
};

}  // namespace lq
