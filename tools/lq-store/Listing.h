// lq-store's lists of the shared store's records, as tables or JSON.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectstore/ObjectContext.h"
#include "tools/lq-store/Output.h"

namespace lq::tool {

enum class ListKind { Accounts, Categories, Payees, Tags, Descriptions, Transactions };
std::optional<ListKind> listKindFromName(std::string_view name);

// Prints every record of the kind (only the owner's when `owner` is given;
// a transaction belongs to its account's owner) to `out`: a table, or a JSON
// array of objects with each record's identifier in its URI form under "id"
// and decimals as exact texts. Order: accounts by sort_id, transactions by
// date, the others as stored.
Outcome list(const std::shared_ptr<ObjectContext>& context, ListKind kind, const std::optional<std::string>& owner,
             bool json, std::ostream& out);

}  // namespace lq::tool
