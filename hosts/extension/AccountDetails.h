// What a host shows of an account beyond the name its pop-up items carry:
// the code of its currency and its owner. The pop-ups hold titles only, so
// the account is looked up by its title as the widget itself does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lq {

struct AccountDetails {
  std::string currencyCode;  // "" when the account has no currency record, or it has no code
  std::string ownerName;     // "" when the account has no owner
};

// The details of the account that a pop-up item titled `name` stands for: the
// first account of that name in the store's current main context, the one the
// widget's own look-up picks. Nothing when no account has that name. Main thread.
std::optional<AccountDetails> accountDetailsNamed(std::string_view name);

}  // namespace lq
