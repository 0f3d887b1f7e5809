// The description of a store's entities, handed to the store by whoever owns
// the data model. Every table, column and index name in SQL comes from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/objectstore/RecordValue.h"

namespace lq {

enum class AttributeType { Integer, Boolean, String, Decimal, Date };

// What happens to the referring row when the record a to-one points at is deleted.
enum class DeleteRule { Nullify, Cascade };

struct AttributeDescription {
  std::string name;
  AttributeType type = AttributeType::String;
  // Given to newly inserted records; only none, integer and boolean are allowed.
  RecordValue defaultValue;
};

// A to-one is a column holding the destination's key. A to-many stores nothing:
// it is the set of destination records whose to-one `inverse` names this record.
struct RelationshipDescription {
  std::string name;
  std::string destination;
  bool toMany = false;
  std::string inverse;                          // to-many only: the to-one on the destination entity
  DeleteRule deleteRule = DeleteRule::Nullify;  // to-one only
  // To-many only, optional: an INTEGER column of this entity's table that
  // triggers in the file keep equal to the number of destination rows naming
  // the record, whoever writes them. "Has any" then reads one column instead
  // of probing the destination's index; the column is no attribute.
  std::string countColumn;
};

struct EntityDescription {
  std::string name;
  std::vector<AttributeDescription> attributes;
  std::vector<RelationshipDescription> relationships;

  const AttributeDescription* attribute(std::string_view key) const;
  const RelationshipDescription* relationship(std::string_view key) const;
};

// One trigger that keeps a to-many's count column: its name and full SQL.
struct TriggerDescription {
  std::string name;
  std::string sql;
};

// A to-many whose count the file keeps, with everything needed to check,
// create and fill it.
struct CountedRelationship {
  std::string entity;  // the table holding the count column
  std::string countColumn;
  std::string destination;  // the table whose rows are counted
  std::string inverse;      // their column naming the counted record
  std::vector<TriggerDescription> triggers;
  // The schema's indexes that name the count column, which a file made before
  // the column lacks: (name, CREATE INDEX statement).
  std::vector<std::pair<std::string, std::string>> indexes;
  // The column as ALTER TABLE ... ADD COLUMN writes it.
  std::string columnDefinition() const;
  // Sets every row's count from the destination's rows.
  std::string recountStatement() const;
};

// Columns are attributes, to-ones or count columns of the entity.
struct IndexDescription {
  std::string name;
  std::string entity;
  std::vector<std::string> columns;
};

struct Schema {
  int version = 1;  // kept in PRAGMA user_version; must be 1 or more
  std::vector<EntityDescription> entities;
  std::vector<IndexDescription> indexes;

  const EntityDescription* entity(std::string_view name) const;

  // Every name is a plain identifier ([A-Za-z_][A-Za-z0-9_]*, not "id" or "uuid"
  // for columns), unique where it must be, and every destination, inverse and
  // index column exists. A store refuses an invalid schema.
  bool isValid() const;

  // CREATE TABLE / CREATE INDEX statements for a new file. Each table has
  // "id" INTEGER PRIMARY KEY (insertion order) and "uuid" TEXT UNIQUE (the
  // object identifier's key); every to-one column gets an index.
  std::vector<std::string> creationStatements() const;

  // The to-manys with a count column, in model order.
  std::vector<CountedRelationship> countedRelationships() const;
};

// Double-quoted SQL identifier. Only ever applied to names from a valid schema.
std::string quotedIdentifier(std::string_view name);

}  // namespace lq
