// Fetch requests: which entity, which records (a predicate), in which order,
// how many, and whether as records or as dictionary rows of chosen properties.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/objectstore/RecordValue.h"

namespace lq {

class ManagedObject;

// A condition on one record. Key paths are an attribute or to-one name of the
// fetched entity ("name", "parent"), or a to-one followed by an attribute of
// its destination ("parent.name"). Names are checked against the schema when
// the fetch runs; an unknown name or a value of the wrong type fails the fetch.
// Values are always bound as SQL parameters, never written into SQL text.
class Predicate {
 public:
  enum class Kind { Equal, NotEqual, EqualIgnoringCase, HasAny, And };

  // key = value; a none value matches records with no value ("ownerName = nil").
  static Predicate equal(std::string keyPath, RecordValue value);
  // key != value; a record with no value differs from every value but none.
  static Predicate notEqual(std::string keyPath, RecordValue value);
  // Equal after Unicode case folding (strings only; no value never matches).
  static Predicate equalIgnoringCase(std::string keyPath, std::string value);
  // "<toMany>.@count > 0": at least one record of the to-many exists.
  static Predicate hasAny(std::string toManyKey);
  static Predicate conjunction(std::vector<Predicate> predicates);

  Kind kind() const { return kind_; }
  const std::string& keyPath() const { return keyPath_; }
  const RecordValue& value() const { return value_; }
  const std::vector<Predicate>& subpredicates() const { return subpredicates_; }

 private:
  Predicate(Kind kind, std::string keyPath, RecordValue value);
  Kind kind_;
  std::string keyPath_;
  RecordValue value_;
  std::vector<Predicate> subpredicates_;
};

Predicate operator&&(Predicate a, Predicate b);

// Sorting compares as SQLite does: none first, then numbers, then texts by
// their bytes; dates chronologically. Decimal and to-one keys cannot be sorted on.
struct SortDescriptor {
  std::string key;  // a key path as for predicates
  bool ascending = true;
};

enum class FetchResultType { ManagedObjects, Dictionaries };

struct FetchRequest {
  std::string entityName;
  std::optional<Predicate> predicate;
  std::vector<SortDescriptor> sortDescriptors;  // ties keep the store's insertion order
  std::size_t fetchLimit = 0;                   // 0: no limit
  FetchResultType resultType = FetchResultType::ManagedObjects;
  std::vector<std::string> propertiesToFetch;  // key paths, for dictionary rows

  static FetchRequest fetchRequestWithEntityName(std::string entityName) {
    FetchRequest request;
    request.entityName = std::move(entityName);
    return request;
  }
};

// A failed fetch has succeeded == false and no results.
struct FetchResult {
  bool succeeded = false;
  std::vector<std::shared_ptr<ManagedObject>> objects;  // ManagedObjects
  std::vector<ValueDictionary> rows;                    // Dictionaries: absent key = no value
};

// One row of a dictionary fetch read row by row: its cells, one per property
// to fetch (a property named twice has its first place only), none where the
// row has no value. The visitor may move them out. `index` runs from 0 to
// `count` - 1 in the request's order.
struct FetchedRow {
  std::span<RecordValue> cells;
  std::size_t index = 0;
  std::size_t count = 0;
};
using FetchRowVisitor = std::function<void(const FetchedRow& row)>;

}  // namespace lq
