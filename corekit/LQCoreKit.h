// Names shared by the core kit, the widget and the main application: store
// entities and attributes, settings keys and transaction types.
#pragma once

#include <cstdint>

namespace lq {

// Store entities.
namespace LQEntity {
inline constexpr const char Account[] = "Account";
inline constexpr const char Currency[] = "Currency";
inline constexpr const char Transaction[] = "Transaction_record";
inline constexpr const char Description[] = "Transaction_description";
inline constexpr const char Category[] = "Transaction_category";
inline constexpr const char Payee[] = "Transaction_payee";
inline constexpr const char Tag[] = "Transaction_tag";
}  // namespace LQEntity

// Attribute and relationship names (the store's own spelling).
namespace LQAttribute {
inline constexpr const char name[] = "name";
inline constexpr const char ownerName[] = "ownerName";
inline constexpr const char type[] = "type";
// Account
inline constexpr const char sort_id[] = "sort_id";
inline constexpr const char currency[] = "currency";
// Currency
inline constexpr const char code[] = "code";
inline constexpr const char rate[] = "rate";
// Transaction_description: to-many of the transactions using it
inline constexpr const char transactions[] = "transactions";
// Transaction_category
inline constexpr const char parent[] = "parent";
inline constexpr const char parentName[] = "parent.name";  // key path
// Transaction_payee
inline constexpr const char last_used_category[] = "last_used_category";
// Transaction_tag
inline constexpr const char is_default[] = "is_default";
// Transaction_record
inline constexpr const char amount[] = "amount";
inline constexpr const char destination_amount[] = "destination_amount";
inline constexpr const char date[] = "date";
inline constexpr const char pending[] = "pending";
inline constexpr const char notes[] = "notes";
inline constexpr const char account[] = "account";
inline constexpr const char destination_account[] = "destination_account";
inline constexpr const char category[] = "category";
inline constexpr const char description[] = "description";
inline constexpr const char payee[] = "payee";
inline constexpr const char tag[] = "tag";
}  // namespace LQAttribute

// Keys of the settings dictionaries handed to LQTransactionController.
namespace LQSettingsKey {
inline constexpr const char amount[] = "amount";
inline constexpr const char date[] = "date";
inline constexpr const char account_id[] = "account_id";
inline constexpr const char type[] = "type";
inline constexpr const char pending[] = "pending";
inline constexpr const char category_id[] = "category_id";
inline constexpr const char transaction_description[] = "transaction_description";
inline constexpr const char payee[] = "payee";
inline constexpr const char tag[] = "tag";
inline constexpr const char notes[] = "notes";
inline constexpr const char source_amount[] = "source_amount";
inline constexpr const char destination_amount[] = "destination_amount";
inline constexpr const char source_account_id[] = "source_account_id";
inline constexpr const char destination_account_id[] = "destination_account_id";
inline constexpr const char transaction_id[] = "transaction_id";
}  // namespace LQSettingsKey

// The store's `type`: the same numbers as the form's type segment.
inline constexpr std::int64_t LQTransactionTypeExpense = 0;
inline constexpr std::int64_t LQTransactionTypeIncome = 1;
inline constexpr std::int64_t LQTransactionTypeTransfer = 2;

// The stored name of the balancing category (one per type and owner).
inline constexpr const char LQBalancingCategoryName[] = "Balancing transaction";
// The owner argument that means every owner in list fetches.
inline constexpr const char LQAllOwnersName[] = "ALL";

}  // namespace lq
