// The transaction being entered, as the controller holds it: the committed
// text of every field, the date, notes and pending flag, and the chosen
// accounts. One value, so that Done can keep it as accepted and an entry that
// never reached the store can be put back whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/Date.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/text/StringMatching.h"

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

// Why the form cannot be saved as it stands; Complete when it can. The first
// reason found is given, in the order below.
enum class FormCompleteness {
  Complete,
  NoAmount,                     // the amount is "" or "0"
  AmountNotANumber,             // see AmountReading
  NoAccount,                    // no source account chosen
  NoDestinationAccount,         // a transfer without a "to" account
  SameAccountOnBothSides,       // a transfer to the account it comes from
  NoDestinationAmount,          // a conversion whose destination amount is "" or "0"
  DestinationAmountNotANumber,  // see AmountReading
};

// How an amount text must read to count. While the form is being filled in,
// an expression still counts (Done evaluates it before it saves), and only a
// number with more digits than an exact decimal holds does not; when Done
// saves, the text must read as one number.
enum class AmountReading { AsTyped, ForSaving };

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
  // What a name box's text commits: nothing but white space is no name, so
  // it counts as empty everywhere (no record is made of it).
  static std::string committedName(std::string text) { return isBlankName(text) ? std::string() : std::move(text); }
  static bool isAmountTag(std::int64_t tag) {
    return tag == ControlTag::SourceAmount || tag == ControlTag::DestinationAmount;
  }

  // The one rule for a form that can be saved: the enabled state of Done and
  // the refusal of a press both come from it. `transfer` asks for both
  // accounts, `converting` for the destination amount too.
  FormCompleteness completeness(bool transfer, bool converting, AmountReading reading) const;

  // The entry as the status line names it, one builder for every line that
  // does: the amount, its first name (description, payee, category, then
  // tag) and the account, those that are there, joined by " · ".
  std::string summary(const std::string& amount, const std::string& account) const;
  // A transfer the same way: the amount and first name, then the accounts
  // "Checking → Savings", the amount received before the destination when
  // one is given ("Checking → 85.47 GBP Sterling").
  std::string transferSummary(const std::string& amount, const std::string& source, const std::string& received,
                              const std::string& destination) const;
};

}  // namespace lq
