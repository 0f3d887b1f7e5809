// Implements schema validation and the SQL that creates a new store file.
#include "platform/objectstore/Schema.h"

#include <algorithm>
#include <set>

namespace lq {

namespace {

// Accepts 1 to 64 ASCII letters, digits and underscores, not starting with a digit. The ranges are
// spelled out so that the result does not depend on the locale.
bool isIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// creationStatements gives each table these two columns itself, so a schema name equal to one
// would define the column twice.
bool isReservedColumn(std::string_view name) { return name == "id" || name == "uuid"; }

std::string indexStatement(const IndexDescription& index) {
  std::string columns;
  // The columns keep the order of the description, which decides the look-ups and sort orders the
  // index can serve.
  for (const auto& c : index.columns) columns += (columns.empty() ? "" : ", ") + quotedIdentifier(c);
  return "CREATE INDEX " + quotedIdentifier(index.name) + " ON " + quotedIdentifier(index.entity) + " (" + columns +
         ")";
}

const char* sqlType(AttributeType type) {
  switch (type) {
    case AttributeType::Integer:
    // Booleans are kept as 0 and 1, which is also how creationStatements writes their defaults.
    case AttributeType::Boolean:
      return "INTEGER";
    case AttributeType::String:
    case AttributeType::Decimal:  // exact: kept as plain decimal text
    case AttributeType::Date:     // UTC text, see dateToStoreText
      return "TEXT";
  }
  return "TEXT";
}

}  // namespace

// Look-ups

const AttributeDescription* EntityDescription::attribute(std::string_view key) const {
  for (const auto& a : attributes)
    if (a.name == key) return &a;
  return nullptr;
}

const RelationshipDescription* EntityDescription::relationship(std::string_view key) const {
  for (const auto& r : relationships)
    if (r.name == key) return &r;
  return nullptr;
}

// The result points into `entities`, as those of the two look-ups above point into their vectors,
// so it is valid only while that vector is unchanged.
const EntityDescription* Schema::entity(std::string_view name) const {
  for (const auto& e : entities)
    if (e.name == name) return &e;
  return nullptr;
}

// Doubles quotes inside the name, so a"b becomes "a""b". The quoting also lets an SQL keyword such
// as Order serve as a table or column name.
std::string quotedIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Validation

bool Schema::isValid() const {
  if (version < 1 || entities.empty()) return false;
  std::set<std::string, std::less<>> entityNames;
  // entity() returns the first match, so names must be unique before the relationships below are
  // resolved through it.
  for (const auto& e : entities) {
    if (!isIdentifier(e.name) || !entityNames.insert(e.name).second) return false;
  }
  for (const auto& e : entities) {
    // Shared by attributes and relationships of one entity; a to-many takes up a name here
    // although it has no column.
    std::set<std::string, std::less<>> keys;
    for (const auto& a : e.attributes) {
      if (!isIdentifier(a.name) || isReservedColumn(a.name) || !keys.insert(a.name).second) return false;
      // Only integer and boolean defaults are accepted, since those are the ones
      // creationStatements writes as DEFAULT clauses. The types must match exactly: a bool default
      // on an Integer attribute is refused.
      bool defaultFits = isNone(a.defaultValue) ||
                         (a.type == AttributeType::Integer && std::holds_alternative<std::int64_t>(a.defaultValue)) ||
                         (a.type == AttributeType::Boolean && std::holds_alternative<bool>(a.defaultValue));
      if (!defaultFits) return false;
    }
    for (const auto& r : e.relationships) {
      if (!isIdentifier(r.name) || isReservedColumn(r.name) || !keys.insert(r.name).second) return false;
      const EntityDescription* destination = entity(r.destination);
      if (!destination) return false;
      // A to-many has no column of its own; its rows are those whose inverse names this record.
      // The inverse must therefore be a to-one that leads back here: for Day.meals with inverse
      // "day", Meal.day must have the destination Day.
      if (r.toMany) {
        const RelationshipDescription* inverse = destination->relationship(r.inverse);
        if (!inverse || inverse->toMany || inverse->destination != e.name) return false;
      }
      if (!r.countColumn.empty() && (!r.toMany || !isIdentifier(r.countColumn) || isReservedColumn(r.countColumn)))
        return false;
    }
    // A count column is a column of the table too: no attribute or to-one may share its name.
    for (const auto& r : e.relationships) {
      // Runs after the loop above has collected every name of the entity, so a clash with a
      // relationship declared later is found too.
      if (!r.countColumn.empty() && !keys.insert(r.countColumn).second) return false;
    }
  }
  std::set<std::string, std::less<>> indexNames;
  for (const auto& index : indexes) {
    if (!isIdentifier(index.name) || !indexNames.insert(index.name).second || index.columns.empty()) return false;
    const EntityDescription* e = entity(index.entity);
    if (!e) return false;
    for (const auto& column : index.columns) {
      const RelationshipDescription* r = e->relationship(column);
      bool counted = std::any_of(e->relationships.begin(), e->relationships.end(),
                                 [&](const auto& c) { return !c.countColumn.empty() && c.countColumn == column; });
      // An index needs real table columns: an attribute, a to-one or a count column. The name of a
      // to-many is refused.
      if (!e->attribute(column) && !(r && !r->toMany) && !counted) return false;
    }
  }
  return true;
}

// Creation

std::vector<std::string> Schema::creationStatements() const {
  std::vector<std::string> statements;
  for (const auto& e : entities) {
    // To-one columns hold the "uuid" of their destination, and SQLite requires a column referenced
    // by a foreign key to be unique. An INTEGER PRIMARY KEY is the table's rowid.
    std::string sql = "CREATE TABLE " + quotedIdentifier(e.name) +
                      " (\n  \"id\" INTEGER PRIMARY KEY,\n  \"uuid\" TEXT NOT NULL UNIQUE";
    for (const auto& a : e.attributes) {
      sql += ",\n  " + quotedIdentifier(a.name) + " " + sqlType(a.type);
      if (auto* i = std::get_if<std::int64_t>(&a.defaultValue)) sql += " DEFAULT " + std::to_string(*i);
      if (auto* b = std::get_if<bool>(&a.defaultValue)) sql += *b ? " DEFAULT 1" : " DEFAULT 0";
    }
    for (const auto& r : e.relationships) {
      // To-many relationships add nothing to the table; the to-one column on the other side
      // carries the link.
      if (r.toMany) continue;
      // The delete rule of a to-one decides what happens to this row when the record it names is
      // deleted: Cascade deletes the row too, any other rule clears the column. Deferring the
      // check to the commit lets one transaction insert records that refer to each other in any
      // order.
      sql += ",\n  " + quotedIdentifier(r.name) + " TEXT REFERENCES " + quotedIdentifier(r.destination) +
             "(\"uuid\") ON DELETE " + (r.deleteRule == DeleteRule::Cascade ? "CASCADE" : "SET NULL") +
             " DEFERRABLE INITIALLY DEFERRED";
    }
    // NOT NULL DEFAULT 0 matters to the triggers: adding 1 to NULL would leave NULL, so the count
    // would never start.
    for (const auto& r : e.relationships)
      if (!r.countColumn.empty()) sql += ",\n  " + quotedIdentifier(r.countColumn) + " INTEGER NOT NULL DEFAULT 0";
    statements.push_back(sql + "\n)");
  }
  // Indexes come after all tables. SQLite makes none for a foreign key column by itself, and
  // without one, deleting a record or counting its rows would scan the whole referring table.
  for (const auto& e : entities) {
    for (const auto& r : e.relationships) {
      if (r.toMany) continue;
      statements.push_back("CREATE INDEX " + quotedIdentifier(e.name + "_" + r.name) + " ON " +
                           quotedIdentifier(e.name) + " (" + quotedIdentifier(r.name) + ")");
    }
  }
  for (const auto& index : indexes) statements.push_back(indexStatement(index));
  // Triggers come last, when every table and column they name has been listed.
  for (const auto& counted : countedRelationships())
    for (const auto& trigger : counted.triggers) statements.push_back(trigger.sql);
  return statements;
}

// Counts kept by triggers

std::string CountedRelationship::columnDefinition() const {
  // Must stay the same as the count column in creationStatements, so that a table extended later
  // matches a new one. SQLite adds a NOT NULL column to an existing table only with a default that
  // is not NULL.
  return quotedIdentifier(countColumn) + " INTEGER NOT NULL DEFAULT 0";
}

std::string CountedRelationship::recountStatement() const {
  // The outer UPDATE has no WHERE, so it sets the count of every record of the entity, whatever
  // was there before; one without rows gets 0.
  return "UPDATE " + quotedIdentifier(entity) + " SET " + quotedIdentifier(countColumn) + " = (SELECT count(*) FROM " +
         quotedIdentifier(destination) + " WHERE " + quotedIdentifier(inverse) + " = " + quotedIdentifier(entity) +
         ".\"uuid\")";
}

namespace {

// The count of one to-many `r` of `e`: its triggers, and those of `indexes` that use it.
CountedRelationship describeCount(const EntityDescription& e, const RelationshipDescription& r,
                                  const std::vector<IndexDescription>& indexes) {
  // Relies on a schema that passed isValid, which makes sure that the inverse is a to-one column
  // of the destination table.
  CountedRelationship c{e.name, r.countColumn, r.destination, r.inverse, {}, {}};
  const std::string table = quotedIdentifier(e.name), count = quotedIdentifier(r.countColumn),
                    rows = quotedIdentifier(r.destination), column = quotedIdentifier(r.inverse);
  // Makes trigger names such as "Day_meals_count_insert" for the relationship meals of Day.
  const std::string prefix = e.name + "_" + r.name + "_count_";
  // Builds one UPDATE, for instance: UPDATE "Day" SET "mealCount" = "mealCount" + 1 WHERE "uuid" =
  // NEW."day". The closing semicolon lets steps be joined and END follow.
  auto step = [&](const char* row, const char* delta) {
    return "UPDATE " + table + " SET " + count + " = " + count + " " + delta + " 1 WHERE \"uuid\" = " + row + "." +
           column + "; ";
  };
  auto trigger = [&](const std::string& suffix, const std::string& event, const std::string& when,
                     const std::string& body) {
    c.triggers.push_back({prefix + suffix, "CREATE TRIGGER " + quotedIdentifier(prefix + suffix) + " AFTER " + event +
                                               (when.empty() ? "" : " WHEN " + when) + " BEGIN " + body + "END"});
  };
  // A row that names no record changes no count, so the trigger is skipped for it.
  trigger("insert", "INSERT ON " + rows, "NEW." + column + " IS NOT NULL", step("NEW", "+"));
  trigger("delete", "DELETE ON " + rows, "OLD." + column + " IS NOT NULL", step("OLD", "-"));
  // IS NOT treats NULL as a value, where <> would yield NULL and miss a row gaining or losing its
  // record. Moving a row from a record with 2 to one with 0 leaves 1 and 1; when either side is
  // NULL, its step matches no record.
  trigger("update", "UPDATE OF " + column + " ON " + rows, "OLD." + column + " IS NOT NEW." + column,
          step("OLD", "-") + step("NEW", "+"));
  // A row may name a record inserted after it in the same transaction (the
  // foreign keys are checked at commit), and a writer may set the column:
  // a new or renamed record counts its rows itself.
  const std::string own = "UPDATE " + table + " SET " + count + " = (SELECT count(*) FROM " + rows + " WHERE " +
                          column + " = NEW.\"uuid\") WHERE \"id\" = NEW.\"id\"; ";
  // If two rows naming this record came first, their steps found nothing to update; the recount
  // here gives 2.
  trigger("own_insert", "INSERT ON " + table, "", own);
  // Limited to "uuid", so the updates of the count column made by these triggers do not set it
  // off.
  trigger("own_update", "UPDATE OF \"uuid\" ON " + table, "", own);
  // An index over the count column cannot exist before the column does, so its name and SQL are
  // listed with the count.
  for (const auto& index : indexes)
    if (index.entity == e.name &&
        std::find(index.columns.begin(), index.columns.end(), r.countColumn) != index.columns.end())
      c.indexes.emplace_back(index.name, indexStatement(index));
  return c;
}

}  // namespace

// Built anew at each call, in the order of entities and their relationships; the result is empty
// when no to-many has a count column.
std::vector<CountedRelationship> Schema::countedRelationships() const {
  std::vector<CountedRelationship> result;
  for (const auto& e : entities)
    for (const auto& r : e.relationships)
      if (r.toMany && !r.countColumn.empty()) result.push_back(describeCount(e, r, indexes));
  return result;
}

}  // namespace lq
