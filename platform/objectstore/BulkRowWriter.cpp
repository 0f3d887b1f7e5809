// Implements the bulk row writer: one prepared INSERT per entity.
#include "platform/objectstore/BulkRowWriter.h"

#include <sqlite3.h>

#include "platform/objectstore/StoreInternals.h"

namespace lq {

// Prepares nothing yet: prepared() builds an entity's statement the first time add() meets it, so
// an entity that is never added costs nothing.
BulkRowWriter::BulkRowWriter(sqlite3* db, const Schema& schema) : db_(db), schema_(schema) {}

BulkRowWriter::~BulkRowWriter() {
  // sqlite3_close refuses a connection that still has unfinalized statements, so the writer must
  // be destroyed before the caller closes `db`.
  for (auto& [name, statement] : statements_) sqlite3_finalize(statement.handle);
}

std::size_t BulkRowWriter::count(const std::string& entity) const {
  auto it = counts_.find(entity);
  return it == counts_.end() ? 0 : it->second;
}

ObjectID BulkRowWriter::add(const char* entity, std::initializer_list<std::pair<const char*, RecordValue>> values) {
  Statement* statement = prepared(entity);
  ObjectID id(entity, newRecordKey());
  if (!statement) return id;
  sqlite3_stmt* handle = statement->handle;
  // A stepped statement takes no new bindings until it is reset, and a reset keeps the old ones:
  // without the clearing, a column not named in this call would repeat the previous row's value.
  sqlite3_reset(handle);
  sqlite3_clear_bindings(handle);
  detail::bindValue(handle, 1, RecordValue(id.key()));
  for (const auto& [column, value] : values) {
    int index = 0;
    // Parameter 1 is the uuid and parameters count from 1, so columns[0] binds at 2; 0 is left to
    // mean not found.
    for (std::size_t c = 0; c < statement->columns.size(); ++c)
      if (statement->columns[c] == column) index = static_cast<int>(c) + 2;
    if (index == 0) {
      failed_ = true;
      continue;
    }
    detail::bindValue(handle, index, value);
  }
  if (sqlite3_step(handle) != SQLITE_DONE) failed_ = true;
  ++counts_[entity];
  return id;
}

BulkRowWriter::Statement* BulkRowWriter::prepared(const char* entity) {
  auto it = statements_.find(entity);
  if (it != statements_.end()) return &it->second;
  const EntityDescription* description = schema_.entity(entity);
  if (!description) {
    failed_ = true;
    return nullptr;
  }
  Statement statement;
  std::string names = "\"uuid\"", marks = "?";
  auto addColumn = [&](const std::string& name) {
    statement.columns.push_back(name);
    names += ", " + quotedIdentifier(name);
    marks += ", ?";
  };
  for (const auto& attribute : description->attributes) addColumn(attribute.name);
  for (const auto& relationship : description->relationships)
    if (!relationship.toMany) addColumn(relationship.name);
  std::string sql = "INSERT INTO " + quotedIdentifier(description->name) + " (" + names + ") VALUES (" + marks + ")";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK) {
    failed_ = true;
    return nullptr;
  }
  // Map nodes do not move, so this pointer stays good while statements for other entities are
  // added.
  return &statements_.emplace(entity, std::move(statement)).first->second;
}

}  // namespace lq
