// Implements the raw baseline of the form's lists.
#include "bench/ListBaseline.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>

#include "bench/BenchSupport.h"

namespace lq::bench {

std::unique_ptr<icu::Collator> makeListCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("en_US"), status));
  // ICU's warnings, such as falling back to a more general locale, do not count as failures here;
  // only real errors give null.
  if (U_FAILURE(status)) return nullptr;
  collator->setStrength(icu::Collator::SECONDARY);
  return collator;
}

// Computes one sort key per name, so that the sort compares plain bytes instead of running the
// collation for each comparison. Names with equal keys are all kept.
void collationSort(const icu::Collator& collator, std::vector<std::string>& names) {
  std::vector<std::string> keys(names.size());
  uint8_t buffer[256];
  for (std::size_t i = 0; i < names.size(); ++i) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(names[i]);
    // The return value is the full length the key needs, even when the buffer is too small. A key
    // of 300 bytes therefore takes the second branch, which sizes the string exactly and asks
    // again.
    int32_t length = collator.getSortKey(text, buffer, sizeof buffer);
    if (length <= static_cast<int32_t>(sizeof buffer)) {
      keys[i].assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    } else {
      keys[i].resize(static_cast<std::size_t>(length));
      collator.getSortKey(text, reinterpret_cast<uint8_t*>(keys[i].data()), length);
    }
  }
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    // std::string compares bytes as unsigned, the order sort keys are made for. "Fee" and "fee"
    // have equal keys at secondary strength, so the next line decides and puts "Fee" first.
    if (int c = keys[x].compare(keys[y]); c != 0) return c < 0;
    return names[x] < names[y];
  });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  // The names are moved only now, because the comparison above still reads them while the indices
  // are being sorted.
  for (std::size_t index : order) sorted.push_back(std::move(names[index]));
  names = std::move(sorted);
}

namespace {

// An absent owner is bound as NULL, which the queries' IS operator matches against NULL owners;
// with = no row would match. The text is bound without a copy, so the owner must stay unchanged
// until the statements are done.
void bindOwner(sqlite3_stmt* statement, int index, const std::optional<std::string>& owner) {
  if (owner)
    sqlite3_bind_text(statement, index, owner->data(), static_cast<int>(owner->size()), SQLITE_STATIC);
  else
    sqlite3_bind_null(statement, index);
}

// Steps a statement, appending each row's non-empty first column.
bool collectNames(sqlite3_stmt* statement, std::vector<std::string>& names) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    // The byte count is 0 for NULL as well as for empty text, so both are left out.
    if (sqlite3_column_bytes(statement, 0) > 0) names.push_back(columnText(statement, 0));
  }
  // Any end other than SQLITE_DONE is an error, and names may then hold only part of the rows.
  return rc == SQLITE_DONE;
}

}  // namespace

std::optional<FormLists> readFormListsRaw(const std::filesystem::path& file, const icu::Collator& collator) {
  RawConnection connection(file);
  if (!connection.ok()) return std::nullopt;
  sqlite3* db = connection.db();
  FormLists lists;

  Statement accounts(db, "SELECT name, ownerName FROM Account ORDER BY sort_id");
  if (!accounts.ok()) return std::nullopt;
  int rc;
  bool first = true;
  while ((rc = sqlite3_step(accounts.get())) == SQLITE_ROW) {
    // Only the first row may set the owner. If its ownerName is NULL the owner stays absent, even
    // when later accounts have one.
    if (first && sqlite3_column_type(accounts.get(), 1) != SQLITE_NULL) lists.owner = columnText(accounts.get(), 1);
    first = false;
    if (sqlite3_column_bytes(accounts.get(), 0) > 0) lists.accounts.push_back(columnText(accounts.get(), 0));
  }
  if (rc != SQLITE_DONE) return std::nullopt;

  // A file that keeps the descriptions' use count answers "used" from it, as the widget reads it.
  Statement counted(db, "SELECT 1 FROM pragma_table_info('Transaction_description') WHERE name = 'transaction_count'");
  // The check comes first because a query naming a missing column would fail to prepare. In the
  // alternative query, EXISTS yields a description once however many records use it.
  const bool keepsCounts = counted.ok() && sqlite3_step(counted.get()) == SQLITE_ROW;
  Statement descriptions(db, keepsCounts ? "SELECT d.name FROM Transaction_description AS d WHERE d.type = 0"
                                           " AND d.ownerName IS ?1 AND d.transaction_count > 0"
                                         : "SELECT d.name FROM Transaction_description AS d WHERE d.type = 0"
                                           " AND d.ownerName IS ?1 AND EXISTS (SELECT 1 FROM Transaction_record"
                                           " AS r WHERE r.description = d.uuid)");
  // The LEFT JOIN keeps categories without a parent; their second column is NULL.
  Statement categories(db,
                       "SELECT c.name, p.name FROM Transaction_category AS c"
                       " LEFT JOIN Transaction_category AS p ON p.uuid = c.parent"
                       " WHERE c.type = 0 AND c.name IS NOT 'Balancing transaction' AND c.ownerName IS ?1");
  Statement payees(db, "SELECT name FROM Transaction_payee WHERE ownerName IS ?1");
  Statement tags(db, "SELECT name FROM Transaction_tag WHERE ownerName IS ?1");
  if (!descriptions.ok() || !categories.ok() || !payees.ok() || !tags.ok()) return std::nullopt;
  for (sqlite3_stmt* statement : {descriptions.get(), categories.get(), payees.get(), tags.get()})
    bindOwner(statement, 1, lists.owner);

  if (!collectNames(descriptions.get(), lists.descriptions)) return std::nullopt;
  while ((rc = sqlite3_step(categories.get())) == SQLITE_ROW) {
    if (sqlite3_column_bytes(categories.get(), 0) == 0) continue;
    std::string entry = columnText(categories.get(), 0);
    // A category "Bread" under "Food" becomes "Bread - Food"; one without a named parent stays
    // "Bread".
    if (sqlite3_column_bytes(categories.get(), 1) > 0) entry += " - " + columnText(categories.get(), 1);
    lists.categories.push_back(std::move(entry));
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  if (!collectNames(payees.get(), lists.payees) || !collectNames(tags.get(), lists.tags)) return std::nullopt;

  // The accounts are not in this loop, since they keep their sort_id order.
  for (auto* names : {&lists.descriptions, &lists.categories, &lists.payees, &lists.tags})
    collationSort(collator, *names);
  return lists;
}

}  // namespace lq::bench
