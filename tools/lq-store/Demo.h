// lq-store demo: a store with believable records, small for people or large
// for measuring.
#pragma once

#include <memory>

#include "platform/objectstore/ObjectContext.h"
#include "tools/lq-store/Output.h"

namespace lq::tool {

// Scale 1 is the ordinary demo: two owners; accounts in three currencies
// with different rates and distinct sort_ids, two accounts sharing one
// currency record and two with distinct records of the same code; expense
// and income categories with sub-categories; payees with last-used
// categories; tags with a default per owner; descriptions in use and one
// not in use; transactions of every type.
//
// A larger scale N adds, spread over the same two owners, about N/100 of
// 200 accounts, 2,000 categories, 10,000 payees, 1,000 tags, 50,000
// descriptions (each used by at least one transaction) and 500,000
// transactions. The records' contents (names, amounts, dates, links) depend
// on N only; their identifiers are fresh each time.
//
// Refuses a store that holds records unless `force`; then everything in it is
// replaced in the same write transaction, so other readers see the old store
// or the new one, never a mix.
Outcome writeDemo(const std::shared_ptr<ObjectContext>& context, int scale, bool force);

inline constexpr int MaximumDemoScale = 1000;

}  // namespace lq::tool
