// The transaction being entered, as the controller holds it: the committed
// text of every field, the date, notes and pending flag, and the chosen
// accounts. One value, so that Done can keep it as accepted and an entry that
// never reached the store can be put back whole.
#pragma once

#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/store/RecordValue.h"

namespace lq {

struct FormState {
  // Form values: the last committed text of each field; "" means empty.
  std::string sourceAmountValue;
  std::string destinationAmountValue;
  std::string descriptionValue;
  std::string categoryValue;
  std::string payeeValue;
  std::string tagValue;

  // Other transaction fields
  Date transaction_date{};
  std::optional<std::string> transaction_notes;
  bool pendingTransaction = false;
  // The person chose the date (it is not the moment the form opened).
  bool transactionDatePicked = false;

  // Account state: the identifiers are the lasting choice (the records are
  // the controller's per-context cache, not part of the form).
  std::optional<ObjectID> sourceAccount;
  std::optional<ObjectID> destinationAccount;

  void clearValues() {
    for (std::string* value :
         {&sourceAmountValue, &destinationAmountValue, &descriptionValue, &categoryValue, &payeeValue, &tagValue})
      value->clear();
  }
};

}  // namespace lq
