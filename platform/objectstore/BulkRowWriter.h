// Many rows written straight into a store file, for generators of large stores.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/objectstore/RecordValue.h"
#include "platform/objectstore/Schema.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lq {

// A context keeps every inserted record in memory until it is saved and
// prepares each row's statement afresh; that is right for a few records at a
// time, not for half a million. This writer keeps one prepared INSERT per
// entity, its table and column names all from the schema, and binds values in
// the same forms as the store's own writes. It writes inside whatever
// transaction the caller has open on `db`, and never commits; `db` and
// `schema` must outlive it.
class BulkRowWriter {
 public:
  BulkRowWriter(sqlite3* db, const Schema& schema);
  ~BulkRowWriter();
  BulkRowWriter(const BulkRowWriter&) = delete;
  BulkRowWriter& operator=(const BulkRowWriter&) = delete;

  // True once any row could not be written (an unknown entity or column, or a
  // refused INSERT); the caller then rolls back.
  bool failed() const { return failed_; }
  // Rows added for the entity so far.
  std::size_t count(const std::string& entity) const;

  // Inserts one record with a fresh key; columns not named are NULL.
  ObjectID add(const char* entity, std::initializer_list<std::pair<const char*, RecordValue>> values);

 private:
  struct Statement {
    sqlite3_stmt* handle = nullptr;
    std::vector<std::string> columns;
  };
  Statement* prepared(const char* entity);

  sqlite3* db_;
  const Schema& schema_;
  bool failed_ = false;
  std::map<std::string, Statement, std::less<>> statements_;
  std::map<std::string, std::size_t, std::less<>> counts_;
};

}  // namespace lq
