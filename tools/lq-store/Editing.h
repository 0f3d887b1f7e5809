// The records lq-store adds and deletes in the shared store, through the
// object store and the core kit's look-ups.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Decimal.h"
#include "platform/objectstore/ObjectContext.h"
#include "tools/lq-store/Output.h"

namespace lq::tool {

// The store's main context when its file can be used; otherwise null and
// `problem` says why.
std::shared_ptr<ObjectContext> openStoreContext(std::string& problem);
// A main context on the existing store file at `path`, opened for reading
// only; null with `problem` when it cannot be read.
std::shared_ptr<ObjectContext> openStoreContextReadOnly(const std::filesystem::path& path, std::string& problem);

// "expense", "income", "transfer" and the store's type numbers.
std::optional<std::int64_t> transactionTypeFromName(std::string_view name);
std::string transactionTypeName(std::int64_t type);

// Every operation below works in `context` (a main context), saves it when it
// changed something, and answers a message naming what it did, or a failure
// (exit 1) that changed nothing in the file. Names are taken exactly as given;
// nothing is trimmed or folded. Look-ups of a record named on the command
// line take the first match in store order.

// Reuses the first currency of that code (changing its rate to `rate` when it
// differs), or adds a new record; `distinct` always adds a new record.
Outcome addCurrency(const std::shared_ptr<ObjectContext>& context, const std::string& code, const Decimal& rate,
                    bool distinct);

struct NewAccount {
  std::string name;
  std::string owner;
  std::string currencyCode;
  std::optional<Decimal> rate;         // for a new currency record (default 1); must match a reused one
  std::optional<std::int64_t> sortID;  // default: one more than the largest sort_id
  bool distinctCurrency = false;       // a currency record of its own, even when the code exists
};
// Refuses a name that an account has already: the widget finds accounts by name.
Outcome addAccount(const std::shared_ptr<ObjectContext>& context, const NewAccount& account);

// The parent is found by name among the owner's categories of the same type.
// Refuses a category of the same name, type, owner and parent.
Outcome addCategory(const std::shared_ptr<ObjectContext>& context, const std::string& name, std::int64_t type,
                    const std::string& owner, const std::optional<std::string>& parentName);

// The last-used category is found by name among the owner's categories of any
// type. Refuses a payee of the same name and owner.
Outcome addPayee(const std::shared_ptr<ObjectContext>& context, const std::string& name, const std::string& owner,
                 const std::optional<std::string>& lastCategoryName);

// A default tag becomes the owner's only one: the flag is cleared on the
// owner's other tags. Refuses a tag of the same name and owner.
Outcome addTag(const std::shared_ptr<ObjectContext>& context, const std::string& name, const std::string& owner,
               bool isDefault);

// Deletes the one account of that name; its transactions (either side of a
// transfer) go with it. Refuses when no account, or more than one, has the name.
Outcome deleteAccount(const std::shared_ptr<ObjectContext>& context, const std::string& name);

}  // namespace lq::tool
