// Internal to platform/objectstore: the pieces that contexts, fetches and the file
// share. Nothing outside platform/objectstore includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/objectstore/PersistentStore.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/objectstore/Schema.h"

struct sqlite3_stmt;

namespace lq::detail {

// An unsaved insert (all values) or update (changed values only) of one record.
struct PendingRecord {
  bool inserted = false;
  std::uint64_t sequence = 0;  // insertion order, for stable writes and results
  ValueDictionary values;      // a none value clears the attribute
};

// The unsaved changes of one context, with what they rely on.
struct ChangeLayer {
  std::map<ObjectID, PendingRecord> changed;
  std::set<ObjectID> deleted;
  // Conditions the write checks again inside its own transaction, with the
  // write lock held: records that must still exist holding these values, and
  // records that nothing outside this write's deletions may refer to. Any
  // difference refuses the whole write.
  std::map<ObjectID, ValueDictionary> expected;
  std::set<ObjectID> unreferenced;
  bool empty() const { return changed.empty() && deleted.empty(); }
};

// Lays `upper` (a child's changes) over `lower` (its parent's), as a push does.
void mergeLayer(ChangeLayer& lower, const ChangeLayer& upper);

// Overlays changed values onto a record's values; none values remove the key.
void applyValues(ValueDictionary& base, const ValueDictionary& changes);

// How a column's text/number turns into a record value.
struct ColumnKind {
  AttributeType type = AttributeType::String;
  std::string toOneDestination;  // non-empty: the column holds that entity's key
};

// Whether a value may be stored in (or compared with) a column of that kind;
// a date must be one the store can hold.
bool valueFitsColumn(const RecordValue& value, const ColumnKind& kind);

// Binds a value in the store's column forms: booleans 0/1, decimals as plain
// text, dates as UTC text, identifiers as their key; none and a null
// identifier as NULL.
void bindValue(sqlite3_stmt* statement, int index, const RecordValue& value);

// Unicode case folding, as the lq_fold() SQL function applies it.
std::string foldedString(std::string_view text);

// The store's private operations, for contexts and fetches.
class StoreAccess {
 public:
  using RowHandler = std::function<void(sqlite3_stmt*)>;
  // Runs one statement with bound parameters; false on any error.
  static bool query(PersistentStore& store, const std::string& sql, const std::vector<RecordValue>& parameters,
                    const RowHandler& onRow);
  static RecordValue readColumn(sqlite3_stmt* statement, int index, const ColumnKind& kind);

  // The record's values in the file (none when missing or on error); cached.
  static std::optional<ValueDictionary> fileValues(PersistentStore& store, const ObjectID& id);
  static void rememberFileValues(PersistentStore& store, const ObjectID& id, const ValueDictionary& values);

  // Writes every change in one transaction, all or nothing.
  static SaveResult write(PersistentStore& store, const ChangeLayer& changes);
};

}  // namespace lq::detail
