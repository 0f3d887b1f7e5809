// The transaction being entered, as the controller holds it: the committed
// text of every field, the date, notes and pending flag, and the chosen
// accounts. One value, so that Done can keep it as accepted and an entry that
// never reached the store can be put back whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/store/RecordValue.h"

namespace lq {

// Tags by which the text and account handlers tell the controls apart.
namespace ControlTag {
inline constexpr std::int64_t SourceAmount = 0;
inline constexpr std::int64_t DestinationAmount = 1;
inline constexpr std::int64_t Notes = 2;
inline constexpr std::int64_t Description = 10;
inline constexpr std::int64_t Category = 11;
inline constexpr std::int64_t Payee = 12;
inline constexpr std::int64_t Tag = 13;
// Pop-ups: 1 or 3 stand for the source account, any other tag for the destination.
inline constexpr std::int64_t SourcePopUpA = 1;
inline constexpr std::int64_t SourcePopUpB = 3;
}  // namespace ControlTag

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

  // The form value that the edits of a text control with this tag commit to;
  // null for a tag that holds none (the notes are no form value: they stay
  // absent until typed).
  std::string* valueForTag(std::int64_t tag) {
    switch (tag) {
      case ControlTag::SourceAmount:
        return &sourceAmountValue;
      case ControlTag::DestinationAmount:
        return &destinationAmountValue;
      case ControlTag::Description:
        return &descriptionValue;
      case ControlTag::Category:
        return &categoryValue;
      case ControlTag::Payee:
        return &payeeValue;
      case ControlTag::Tag:
        return &tagValue;
      default:
        return nullptr;
    }
  }
  static bool isAmountTag(std::int64_t tag) {
    return tag == ControlTag::SourceAmount || tag == ControlTag::DestinationAmount;
  }
};

}  // namespace lq
