// Implements fetches: compiling requests to SQL with bound parameters, and
// laying a context's unsaved changes over the file's rows.
//
// [SECTION] Key paths
// [SECTION] SQL compilation
// [SECTION] Unsaved changes (in-memory evaluation)
// [SECTION] Execution
#include "platform/objectstore/FetchExecution.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <deque>
#include <map>
#include <numeric>
#include <set>
#include <span>

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/objectstore/StoreInternals.h"

namespace lq::detail {

namespace {

// [SECTION] Key paths

// "key" on the fetched entity, or "toOne.key" on the to-one's destination.
struct KeyPath {
  // The whole path as it was asked for; select() finds repeats by it, and it names the value in
  // dictionary rows.
  std::string text;
  // Null when the key is on the fetched entity itself; otherwise the to-one to join through.
  const RelationshipDescription* hop = nullptr;
  std::string key;
  // A non-empty toOneDestination marks a to-one reference; it is empty for a plain attribute.
  ColumnKind kind;
};

// Resolves at most one hop: "a.b" gives hop a and key b, while "a.b.c", an unknown name or a
// to-many anywhere in the path gives nothing. The hop points into the schema, which must outlive
// the path.
std::optional<KeyPath> resolveKeyPath(const Schema& schema, const EntityDescription& entity, std::string_view text) {
  KeyPath path;
  path.text = std::string(text);
  const EntityDescription* owner = &entity;
  auto dot = text.find('.');
  if (dot != std::string_view::npos) {
    const RelationshipDescription* hop = entity.relationship(text.substr(0, dot));
    if (!hop || hop->toMany) return std::nullopt;
    path.hop = hop;
    owner = schema.entity(hop->destination);
    text = text.substr(dot + 1);
    if (!owner || text.find('.') != std::string_view::npos) return std::nullopt;
  }
  path.key = std::string(text);
  if (const AttributeDescription* a = owner->attribute(text)) {
    path.kind = {a->type, {}};
    return path;
  }
  const RelationshipDescription* r = owner->relationship(text);
  if (!r || r->toMany) return std::nullopt;
  // A to-one column holds the destination's key as text, so its type is String as well; only the
  // destination tells it from a text attribute.
  path.kind = {AttributeType::String, r->destination};
  return path;
}

// [SECTION] SQL compilation

class QueryBuilder {
 public:
  // Paths are gathered first and the SQL text comes after: each path that selects, sorts or
  // filters may add a join, so fromClause() is right only once the last path() or compile() call
  // is done.
  QueryBuilder(const Schema& schema, const EntityDescription& entity, bool countsKept)
      : schema_(schema), entity_(entity), countsKept_(countsKept) {}

  std::optional<KeyPath> path(std::string_view text) {
    auto p = resolveKeyPath(schema_, entity_, text);
    if (p && p->hop && std::find(hops_.begin(), hops_.end(), p->hop) == hops_.end()) {
      hops_.push_back(p->hop);
      required_.push_back(false);
    }
    return p;
  }

  // A condition that only a destination record can meet (a value, never
  // none) makes its hop an inner join. Predicates are conjunctions only, so
  // the rows are the same; but SQLite may then start from the destination's
  // index ("description.name" = ?) instead of walking the fetched table.
  void requireHop(const KeyPath& p) {
    if (!p.hop) return;
    auto index = std::find(hops_.begin(), hops_.end(), p.hop) - hops_.begin();
    required_[static_cast<std::size_t>(index)] = true;
  }

  std::string column(const KeyPath& p) const {
    if (!p.hop) return "t0." + quotedIdentifier(p.key);
    // The hop's position is its alias number, the same one fromClause() writes. It stays valid
    // because hops_ only grows at its end, but the path must have come from path() first, or the
    // alias would name no join.
    auto index = std::find(hops_.begin(), hops_.end(), p.hop) - hops_.begin();
    return "j" + std::to_string(index) + "." + quotedIdentifier(p.key);
  }

  bool compile(const Predicate& predicate, std::string& sql) {
    switch (predicate.kind()) {
      case Predicate::Kind::Equal:
      case Predicate::Kind::NotEqual: {
        auto p = path(predicate.keyPath());
        if (!p || !valueFitsColumn(predicate.value(), p->kind)) return false;
        sql += column(*p) + (predicate.kind() == Predicate::Kind::Equal ? " IS ?" : " IS NOT ?");
        if (predicate.kind() == Predicate::Kind::Equal && !isNone(predicate.value())) requireHop(*p);
        parameters.push_back(predicate.value());
        return true;
      }
      case Predicate::Kind::EqualIgnoringCase: {
        auto p = path(predicate.keyPath());
        if (!p || !p->kind.toOneDestination.empty() || p->kind.type != AttributeType::String) return false;
        sql += "lq_fold(" + column(*p) + ") = lq_fold(?)";
        requireHop(*p);
        parameters.push_back(predicate.value());
        return true;
      }
      case Predicate::Kind::HasAny: {
        const RelationshipDescription* r = entity_.relationship(predicate.keyPath());
        if (!r || !r->toMany) return false;
        toManys.push_back(r);
        // The kept count answers without reading the destination's index.
        if (countsKept_ && !r->countColumn.empty()) {
          sql += "t0." + quotedIdentifier(r->countColumn) + " > 0";
          return true;
        }
        std::string alias = "e" + std::to_string(existsCount_++);
        sql += "EXISTS (SELECT 1 FROM " + quotedIdentifier(r->destination) + " AS " + alias + " WHERE " + alias + "." +
               quotedIdentifier(r->inverse) + " = t0.\"uuid\")";
        return true;
      }
      case Predicate::Kind::And: {
        if (predicate.subpredicates().empty()) {
          sql += "1";
          return true;
        }
        sql += "(";
        bool first = true;
        for (const auto& sub : predicate.subpredicates()) {
          if (!first) sql += " AND ";
          first = false;
          if (!compile(sub, sql)) return false;
        }
        sql += ")";
        return true;
      }
    }
    return false;
  }

  std::string fromClause() const {
    std::string sql = " FROM " + quotedIdentifier(entity_.name) + " AS t0";
    for (std::size_t i = 0; i < hops_.size(); ++i) {
      std::string alias = "j" + std::to_string(i);
      sql += (required_[i] ? " JOIN " : " LEFT JOIN ") + quotedIdentifier(hops_[i]->destination);
      sql += " AS " + alias;
      sql += " ON " + alias;
      sql += ".\"uuid\" = t0." + quotedIdentifier(hops_[i]->name);
    }
    return sql;
  }

  const std::vector<const RelationshipDescription*>& hops() const { return hops_; }

  // Values for the "?" marks of the compiled predicate, in text order; execute() adds the limit's
  // value after them.
  std::vector<RecordValue> parameters;
  std::vector<const RelationshipDescription*> toManys;

 private:
  const Schema& schema_;
  const EntityDescription& entity_;
  std::vector<const RelationshipDescription*> hops_;
  std::vector<bool> required_;  // per hop: joined as an inner join (requireHop)
  bool countsKept_;
  int existsCount_ = 0;
};

// One result row: the record and the values of the selected key paths.
struct Row {
  ObjectID id;
  std::vector<RecordValue> cells;
  std::int64_t sequence = 0;  // the record's "id", when the rows are ordered after the query
};

// SQLite's ordering: none, then numbers, then texts (by bytes) and dates.
int compareValues(const RecordValue& a, const RecordValue& b) {
  // Booleans rank with the numbers and compare as 0 and 1. None ranks lowest, so it comes first in
  // an ascending sort and last in a descending one.
  auto rank = [](const RecordValue& v) {
    if (isNone(v)) return 0;
    if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<bool>(v)) return 1;
    return 2;
  };
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) {
    auto number = [](const RecordValue& v) {
      if (auto* b = std::get_if<bool>(&v)) return std::int64_t{*b ? 1 : 0};
      return std::get<std::int64_t>(v);
    };
    auto x = number(a), y = number(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ra == 2) {
    if (auto* x = std::get_if<std::string>(&a); x && std::holds_alternative<std::string>(b)) {
      // std::string compares its bytes as unsigned, which agrees with SQLite's default BINARY
      // collation for text beyond ASCII too.
      int c = x->compare(std::get<std::string>(b));
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (auto* x = std::get_if<Date>(&a); x && std::holds_alternative<Date>(b)) {
      auto y = std::get<Date>(b);
      return *x < y ? -1 : (*x > y ? 1 : 0);
    }
  }
  // Two nones tie, and so do values this function has no order for, such as decimals and record
  // references; execute() turns down sort keys of those kinds before any row is compared.
  return 0;
}

// [SECTION] Unsaved changes (in-memory evaluation)

// Answers questions about records with every unsaved change of a context laid
// over the file, the same way the SQL answers them for the file alone.
class Overlay {
 public:
  // Works on one set of changes for its whole life, and memo_ never forgets an answer, so each
  // fetch or count builds an Overlay of its own rather than keeping one across edits.
  Overlay(PersistentStore& store, ChangeLayer changes) : store_(store), changes_(std::move(changes)) {}

  const ChangeLayer& changes() const { return changes_; }

  bool isPending(const ObjectID& id) const { return changes_.changed.count(id) || changes_.deleted.count(id); }

  // The record as the context sees it: nothing when it is deleted or in neither place, the
  // context's values alone when it is newly inserted, else the file's values with the changed ones
  // laid on top. The reference points into a map node, so it survives later calls that add other
  // records.
  const std::optional<ValueDictionary>& values(const ObjectID& id) {
    auto memo = memo_.find(id);
    if (memo != memo_.end()) return memo->second;
    std::optional<ValueDictionary> result;
    if (!changes_.deleted.count(id)) {
      auto it = changes_.changed.find(id);
      if (it != changes_.changed.end() && it->second.inserted) {
        result.emplace();
        applyValues(*result, it->second.values);
      } else {
        result = StoreAccess::fileValues(store_, id);
        // A changed record whose row is no longer in the file stays absent; its changes alone do
        // not bring it back.
        if (result && it != changes_.changed.end()) applyValues(*result, it->second.values);
      }
    }
    // Absence is remembered as well, so a deleted or missing record is not looked up in the file a
    // second time.
    return memo_.emplace(id, std::move(result)).first->second;
  }

  // Reads a path through the overlay, so an unsaved change to either the record or its to-one
  // destination shows. An empty to-one, or one whose record is gone, gives an empty value, just as
  // the LEFT JOIN gives NULL.
  RecordValue value(const ObjectID& id, const KeyPath& path) {
    ObjectID holder = id;
    if (path.hop) {
      const auto& own = values(id);
      if (!own) return {};
      auto it = own->find(path.hop->name);
      auto* target = it == own->end() ? nullptr : std::get_if<ObjectID>(&it->second);
      if (!target) return {};
      holder = *target;
    }
    const auto& held = values(holder);
    if (!held) return {};
    auto it = held->find(path.key);
    return it == held->end() ? RecordValue{} : it->second;
  }

  // Pending records of `destination` whose `inverse` names `owner`, plus the
  // file's rows that no pending change touches.
  std::size_t related(const ObjectID& owner, const RelationshipDescription& toMany, bool stopAtFirst, bool& failed) {
    // Suppose the file has A, B and C under the owner, and the context has moved A away and
    // inserted D under it. The loop counts D, the SQL leaves out A and D and finds B and C, and
    // the answer is 3.
    std::size_t count = 0;
    // The owner's key goes first because its "?" stands before the exclusion list in the SQL.
    std::vector<RecordValue> parameters{RecordValue(owner.key())};
    std::string exclusions;
    auto consider = [&](const ObjectID& id) {
      if (id.entityName() != toMany.destination) return;
      // Each changed or deleted record of the destination is excluded, whether or not it names the
      // owner now: its row in the file may say something else, and counting both would count it
      // twice.
      parameters.emplace_back(id.key());
      exclusions += exclusions.empty() ? "?" : ", ?";
    };
    for (const auto& [id, record] : changes_.changed) {
      consider(id);
      if (id.entityName() != toMany.destination) continue;
      const auto& v = values(id);
      if (!v) continue;
      auto it = v->find(toMany.inverse);
      if (it != v->end() && it->second == RecordValue(owner)) ++count;
    }
    for (const auto& id : changes_.deleted) consider(id);
    // HasAny only asks whether there is one, so a pending match spares the query.
    if (stopAtFirst && count) return count;
    std::string sql = "SELECT count(*) FROM (SELECT 1 FROM " + quotedIdentifier(toMany.destination) + " WHERE " +
                      quotedIdentifier(toMany.inverse) + " = ?";
    if (!exclusions.empty()) sql += " AND \"uuid\" NOT IN (" + exclusions + ")";
    // The limit sits inside the subquery, where it stops the scan at the first row and makes the
    // outer count 0 or 1. On the outer SELECT it would save nothing, since count(*) yields a
    // single row.
    if (stopAtFirst) sql += " LIMIT 1";
    sql += ")";
    std::int64_t fileCount = 0;
    // A failure is only ever added to `failed`, never cleared, so callers can run many checks and
    // look at the flag once at the end.
    if (!StoreAccess::query(store_, sql, parameters,
                            [&](sqlite3_stmt* statement) { fileCount = sqlite3_column_int64(statement, 0); }))
      failed = true;
    return count + static_cast<std::size_t>(fileCount);
  }

  bool matches(const ObjectID& id, const Predicate& predicate, const EntityDescription& entity, const Schema& schema,
               bool& failed) {
    // In-memory twin of QueryBuilder::compile. False means no match or a predicate that cannot be
    // evaluated; `failed` tells the two apart, and the comma expressions below set it on the way
    // out.
    switch (predicate.kind()) {
      case Predicate::Kind::Equal:
      case Predicate::Kind::NotEqual: {
        auto path = resolveKeyPath(schema, entity, predicate.keyPath());
        if (!path) return failed = true, false;
        // An empty value takes part in the comparison like any other, as with IS and IS NOT in the
        // SQL.
        bool equal = value(id, *path) == predicate.value();
        return predicate.kind() == Predicate::Kind::Equal ? equal : !equal;
      }
      case Predicate::Kind::EqualIgnoringCase: {
        auto path = resolveKeyPath(schema, entity, predicate.keyPath());
        if (!path) return failed = true, false;
        auto v = value(id, *path);
        auto* text = std::get_if<std::string>(&v);
        auto* wanted = std::get_if<std::string>(&predicate.value());
        // When either side is not text, an empty value included, nothing matches.
        return text && wanted && foldedString(*text) == foldedString(*wanted);
      }
      case Predicate::Kind::HasAny: {
        const RelationshipDescription* r = entity.relationship(predicate.keyPath());
        if (!r || !r->toMany) return failed = true, false;
        return related(id, *r, true, failed) > 0;
      }
      case Predicate::Kind::And:
        for (const auto& sub : predicate.subpredicates())
          if (!matches(id, sub, entity, schema, failed)) return false;
        return true;
    }
    return false;
  }

 private:
  PersistentStore& store_;
  ChangeLayer changes_;
  std::map<ObjectID, std::optional<ValueDictionary>> memo_;
};

// The fetched entity's records whose result may differ from the file's answer:
// those changed themselves, those whose to-one destination (used in a key
// path) changed, and those a changed record joins or leaves through a to-many.
std::set<ObjectID> affectedRecords(PersistentStore& store, const EntityDescription& entity, const QueryBuilder& query,
                                   Overlay& overlay, bool& failed) {
  // Needs the finished query: the hops and to-manys gathered while selecting, sorting and
  // filtering decide which relationships are followed here. A set, because one record can be
  // reached in several ways.
  std::set<ObjectID> affected;
  const auto& changes = overlay.changes();
  std::vector<ObjectID> pending;
  for (const auto& entry : changes.changed) pending.push_back(entry.first);
  for (const auto& id : changes.deleted) pending.push_back(id);

  for (const auto& id : pending) {
    if (id.entityName() == entity.name) affected.insert(id);
    auto change = changes.changed.find(id);
    // A deleted record is not found among the changed ones and still has its row in the file. Only
    // an inserted record has none, so no row of the file can point at it yet.
    bool inFile = change == changes.changed.end() || !change->second.inserted;
    for (const auto* hop : query.hops()) {
      // When a to-one destination changes, each row of the file that points at it may now sort,
      // filter or read differently, although the row itself is untouched. Records pointed at it by
      // an unsaved edit are pending themselves and already in the set.
      if (id.entityName() != hop->destination || !inFile) continue;
      std::string sql =
          "SELECT \"uuid\" FROM " + quotedIdentifier(entity.name) + " WHERE " + quotedIdentifier(hop->name) + " = ?";
      if (!StoreAccess::query(store, sql, {RecordValue(id.key())}, [&](sqlite3_stmt* statement) {
            affected.insert(
                ObjectID(entity.name, std::get<std::string>(StoreAccess::readColumn(statement, 0, ColumnKind{}))));
          }))
        failed = true;
    }
    for (const auto* toMany : query.toManys) {
      if (id.entityName() != toMany->destination) continue;
      auto addOwner = [&](const std::optional<ValueDictionary>& values) {
        if (!values) return;
        auto it = values->find(toMany->inverse);
        if (auto* owner = it == values->end() ? nullptr : std::get_if<ObjectID>(&it->second)) affected.insert(*owner);
      };
      // Both the old and the new owner count: a record moved from X to Y may leave X with none and
      // give Y its first. For a deleted record the overlay has no values, so only the file's owner
      // is added.
      if (inFile) addOwner(StoreAccess::fileValues(store, id));
      addOwner(overlay.values(id));
    }
  }
  return affected;
}

// One column of dictionary cells read from the file. Text, nearly all of a
// name list, is kept as strings alone: a string is 32 bytes, a value 72.
class ColumnCells {
 public:
  explicit ColumnCells(const ColumnKind& kind)
      : kind_(&kind), text_(kind.toOneDestination.empty() && kind.type == AttributeType::String) {}

  void read(sqlite3_stmt* statement, int index) {
    RecordValue value = StoreAccess::readColumn(statement, index, *kind_);
    if (!text_) {
      values_.push_back(std::move(value));
      return;
    }
    none_.push_back(isNone(value));
    texts_.push_back(isNone(value) ? std::string() : std::move(std::get<std::string>(value)));
  }

  RecordValue take(std::size_t row) {
    if (!text_) return std::move(values_[row]);
    if (none_[row]) return {};
    return std::move(texts_[row]);
  }

 private:
  const ColumnKind* kind_;
  bool text_;
  // Deques grow without moving what they hold.
  std::deque<RecordValue> values_;
  std::deque<std::string> texts_;
  std::vector<bool> none_;
};

// The cells of dictionary rows that no unsaved change touches, read straight
// from the statement column by column, with no dictionary or row object each,
// so that a long name list costs little more than its names.
struct FileCells {
  std::vector<ColumnCells> columns;
  std::vector<std::size_t> order;  // the rows' positions, in the answer's order
};

// `orderedHere`: the query's last column is the record's "id", and the rows
// are put in its order. Nothing when the query fails.
std::optional<FileCells> fileCells(PersistentStore& store, const std::string& sql,
                                   const std::vector<RecordValue>& parameters, const std::vector<KeyPath>& selected,
                                   std::size_t width, bool orderedHere) {
  FileCells found;
  found.columns.reserve(width);
  for (std::size_t i = 0; i < width; ++i) found.columns.emplace_back(selected[i].kind);
  std::deque<std::int64_t> sequence;
  std::size_t rows = 0;
  if (!StoreAccess::query(store, sql, parameters, [&](sqlite3_stmt* statement) {
        for (std::size_t i = 0; i < width; ++i) found.columns[i].read(statement, static_cast<int>(i + 1));
        if (orderedHere) sequence.push_back(sqlite3_column_int64(statement, static_cast<int>(selected.size() + 1)));
        ++rows;
      }))
    return std::nullopt;
  found.order.resize(rows);
  std::iota(found.order.begin(), found.order.end(), std::size_t{0});
  // Each record's "id" is its own: no two rows tie.
  if (orderedHere)
    std::sort(found.order.begin(), found.order.end(),
              [&](std::size_t a, std::size_t b) { return sequence[a] < sequence[b]; });
  return found;
}

// What a request reads: whole rows for records, else the asked properties;
// then the sort keys, each read once even when also selected.
struct Selection {
  std::vector<KeyPath> paths;
  std::vector<std::pair<std::size_t, bool>> sortCells;  // index into paths, ascending
};

// Nothing when a property or sort key names no key path, or sorts by what
// SQLite cannot order as the request means (a to-one, a decimal).
std::optional<Selection> selectKeyPaths(QueryBuilder& query, const EntityDescription& entity,
                                        const FetchRequest& request) {
  Selection selection;
  auto& selected = selection.paths;
  auto select = [&](std::string_view text) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < selected.size(); ++i)
      if (selected[i].text == text) return i;
    auto p = query.path(text);
    if (!p) return std::nullopt;
    selected.push_back(*p);
    return selected.size() - 1;
  };
  if (request.resultType == FetchResultType::ManagedObjects) {
    for (const auto& a : entity.attributes) select(a.name);
    for (const auto& r : entity.relationships)
      if (!r.toMany) select(r.name);
  } else {
    for (const auto& property : request.propertiesToFetch)
      if (!select(property)) return std::nullopt;
  }
  for (const auto& sort : request.sortDescriptors) {
    auto index = select(sort.key);
    if (!index) return std::nullopt;
    const KeyPath& p = selected[*index];
    if (!p.kind.toOneDestination.empty() || p.kind.type == AttributeType::Decimal) return std::nullopt;
    selection.sortCells.emplace_back(*index, sort.ascending);
  }
  return selection;
}

struct FileQuery {
  std::string sql;
  std::vector<RecordValue> parameters;
};

// The file's side of a fetch. `identified`: the first column is the record's
// identity; `orderedHere`: the last is its "id", for ordering after the query;
// `merging`: the limit waits until unsaved changes are laid over the rows.
FileQuery fileQuery(const QueryBuilder& query, const Selection& selection, const std::string& where,
                    const FetchRequest& request, bool identified, bool orderedHere, bool merging) {
  FileQuery file;
  std::string& sql = file.sql;
  sql = identified ? "SELECT t0.\"uuid\"" : "SELECT NULL";
  for (const auto& p : selection.paths) sql += ", " + query.column(p);
  if (orderedHere) sql += ", t0.\"id\"";
  sql += query.fromClause();
  if (!where.empty()) sql += " WHERE " + where;
  if (!orderedHere) {
    std::string order;
    for (const auto& [index, ascending] : selection.sortCells)
      order += query.column(selection.paths[index]) + (ascending ? " ASC, " : " DESC, ");
    sql += " ORDER BY " + order + "t0.\"id\"";
  }
  file.parameters = query.parameters;
  if (request.fetchLimit && !merging) {
    sql += " LIMIT ?";
    file.parameters.emplace_back(static_cast<std::int64_t>(request.fetchLimit));
  }
  return file;
}

// The file's rows with their record's identity, in the query's order or, when
// `orderedHere`, in insertion order. Nothing when the query fails or an
// identifier is not text (the file is damaged).
std::optional<std::vector<Row>> identifiedRows(PersistentStore& store, const FileQuery& file,
                                               const EntityDescription& entity, const std::vector<KeyPath>& selected,
                                               bool orderedHere) {
  std::vector<Row> rows;
  bool damagedRow = false;
  if (!StoreAccess::query(store, file.sql, file.parameters,
                          [&](sqlite3_stmt* statement) {
                            Row row;
                            row.cells.reserve(selected.size());
                            RecordValue key = StoreAccess::readColumn(statement, 0, ColumnKind{});
                            const auto* uuid = std::get_if<std::string>(&key);
                            if (uuid == nullptr) {
                              damagedRow = true;
                              return;
                            }
                            row.id = ObjectID(entity.name, *uuid);
                            for (std::size_t i = 0; i < selected.size(); ++i)
                              row.cells.push_back(
                                  StoreAccess::readColumn(statement, static_cast<int>(i + 1), selected[i].kind));
                            if (orderedHere)
                              row.sequence = sqlite3_column_int64(statement, static_cast<int>(selected.size() + 1));
                            rows.push_back(std::move(row));
                          }) ||
      damagedRow)
    return std::nullopt;
  if (!orderedHere) return rows;
  std::vector<std::pair<std::int64_t, std::size_t>> order(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order[i] = {rows[i].sequence, i};
  std::sort(order.begin(), order.end());
  std::vector<Row> ordered;
  ordered.reserve(rows.size());
  for (const auto& entry : order) ordered.push_back(std::move(rows[entry.second]));
  return ordered;
}

// Keeps the file's values of the records read whole, so that their objects
// need not read them again; pending records are the context's to answer.
void rememberFileValues(PersistentStore& store, const Overlay& overlay, const std::vector<Row>& rows,
                        const std::vector<KeyPath>& selected) {
  for (const auto& row : rows) {
    if (overlay.isPending(row.id)) continue;
    ValueDictionary values;
    for (std::size_t i = 0; i < selected.size(); ++i)
      if (!isNone(row.cells[i])) values.emplace(selected[i].text, row.cells[i]);
    StoreAccess::rememberFileValues(store, row.id, values);
  }
}

// The file's rows with the unsaved changes laid over them: affected rows are
// evaluated again, affected records the file did not answer are added, and
// the whole is sorted and limited as the SQL would have. Nothing on failure.
std::optional<std::vector<Row>> mergeUnsavedChanges(std::vector<Row> rows, std::set<ObjectID> affected,
                                                    Overlay& overlay, const FetchRequest& request,
                                                    const EntityDescription& entity, const Schema& schema,
                                                    const Selection& selection) {
  bool failed = false;
  auto evaluate = [&](const ObjectID& id) -> std::optional<Row> {
    if (!overlay.values(id)) return std::nullopt;
    if (request.predicate && !overlay.matches(id, *request.predicate, entity, schema, failed)) return std::nullopt;
    Row row{id, {}};
    for (const auto& p : selection.paths) row.cells.push_back(overlay.value(id, p));
    return row;
  };
  std::vector<Row> merged;
  for (auto& row : rows) {
    if (!affected.count(row.id)) {
      merged.push_back(std::move(row));
      continue;
    }
    affected.erase(row.id);
    if (auto again = evaluate(row.id)) merged.push_back(std::move(*again));
  }
  // What remains was not in the file's answer: records of the file that now
  // match, then new records in the order they were inserted.
  std::vector<ObjectID> rest(affected.begin(), affected.end());
  auto sequence = [&](const ObjectID& id) -> std::uint64_t {
    auto it = overlay.changes().changed.find(id);
    return it != overlay.changes().changed.end() && it->second.inserted ? it->second.sequence : 0;
  };
  std::stable_sort(rest.begin(), rest.end(), [&](auto& a, auto& b) { return sequence(a) < sequence(b); });
  for (const auto& id : rest)
    if (auto row = evaluate(id)) merged.push_back(std::move(*row));
  if (failed) return std::nullopt;
  std::stable_sort(merged.begin(), merged.end(), [&](const Row& a, const Row& b) {
    for (const auto& [index, ascending] : selection.sortCells) {
      int c = compareValues(a.cells[index], b.cells[index]);
      if (c != 0) return ascending ? c < 0 : c > 0;
    }
    return false;
  });
  if (request.fetchLimit && merged.size() > request.fetchLimit) merged.resize(request.fetchLimit);
  return merged;
}

// Each row as an object of the context.
FetchResult objectsOf(const std::shared_ptr<ObjectContext>& context, const std::vector<Row>& rows) {
  FetchResult result;
  result.succeeded = true;
  result.objects.reserve(rows.size());
  for (const auto& row : rows) result.objects.push_back(std::make_shared<ManagedObject>(context, row.id));
  return result;
}

// The properties of a dictionary request, each once in its first place: the
// first key paths of its selection (selectKeyPaths), and the cells of its rows.
std::vector<const std::string*> distinctProperties(const FetchRequest& request) {
  std::vector<const std::string*> properties;
  for (const auto& property : request.propertiesToFetch)
    if (std::none_of(properties.begin(), properties.end(), [&](const std::string* p) { return *p == property; }))
      properties.push_back(&property);
  return properties;
}

// A request compiled against the file, with the context's unsaved changes
// that may change its answer.
struct PreparedFetch {
  PreparedFetch(PersistentStore& store, ChangeLayer changes, const EntityDescription& entity,
                const FetchRequest& request)
      : query(store.schema(), entity, store.keepsCounts()), overlay(store, std::move(changes)) {
    const bool objects = request.resultType == FetchResultType::ManagedObjects;
    auto selected = selectKeyPaths(query, entity, request);
    if (!selected) return;
    selection = std::move(*selected);
    std::string where;
    if (request.predicate && !query.compile(*request.predicate, where)) return;
    bool failed = false;
    affected = affectedRecords(store, entity, query, overlay, failed);
    if (failed) return;
    merging = !affected.empty();
    // Dictionary rows that no unsaved change touches never need their
    // record's identity: without it the SQL can read an index alone.
    identified = objects || merging;
    // Without sort keys or a limit the rows are put in insertion order here:
    // SQLite would sort them through a temporary b-tree, a record each.
    orderedHere = selection.sortCells.empty() && !request.fetchLimit;
    file = fileQuery(query, selection, where, request, identified, orderedHere, merging);
    ready = true;
  }

  QueryBuilder query;
  Overlay overlay;
  Selection selection;
  std::set<ObjectID> affected;
  FileQuery file;
  bool merging = false;
  bool identified = false;
  bool orderedHere = false;
  bool ready = false;
};

}  // namespace

// [SECTION] Execution

FetchResult FetchEngine::execute(ObjectContext& context, const FetchRequest& request) {
  if (request.resultType == FetchResultType::Dictionaries) {
    const std::vector<const std::string*> properties = distinctProperties(request);
    FetchResult result;
    result.succeeded = visit(context, request, [&](const FetchedRow& row) {
      if (row.index == 0) result.rows.reserve(row.count);
      ValueDictionary dictionary;
      for (std::size_t i = 0; i < row.cells.size(); ++i)
        if (!isNone(row.cells[i])) dictionary.emplace(*properties[i], std::move(row.cells[i]));
      result.rows.push_back(std::move(dictionary));
    });
    return result;
  }

  PersistentStore& store = *context.store_;
  const EntityDescription* entity = store.schema().entity(request.entityName);
  if (!entity || !store.isUsable()) return {};
  PreparedFetch fetch(store, context.collectChanges(), *entity, request);
  if (!fetch.ready) return {};
  auto rows = identifiedRows(store, fetch.file, *entity, fetch.selection.paths, fetch.orderedHere);
  if (!rows) return {};
  rememberFileValues(store, fetch.overlay, *rows, fetch.selection.paths);
  if (fetch.merging) {
    rows = mergeUnsavedChanges(std::move(*rows), std::move(fetch.affected), fetch.overlay, request, *entity,
                               store.schema(), fetch.selection);
    if (!rows) return {};
  }
  return objectsOf(context.shared_from_this(), *rows);
}

bool FetchEngine::visit(ObjectContext& context, const FetchRequest& request, const FetchRowVisitor& visitor) {
  if (request.resultType != FetchResultType::Dictionaries) return false;
  PersistentStore& store = *context.store_;
  const EntityDescription* entity = store.schema().entity(request.entityName);
  if (!entity || !store.isUsable()) return false;
  PreparedFetch fetch(store, context.collectChanges(), *entity, request);
  if (!fetch.ready) return false;
  const std::size_t width = distinctProperties(request).size();
  assert(width <= fetch.selection.paths.size() && "the properties are the selection's first key paths");

  // Every row is read before the first is visited: a failed read visits nothing.
  if (!fetch.identified) {
    auto found =
        fileCells(store, fetch.file.sql, fetch.file.parameters, fetch.selection.paths, width, fetch.orderedHere);
    if (!found) return false;
    std::vector<RecordValue> cells(width);
    const std::size_t count = found->order.size();
    for (std::size_t index = 0; index < count; ++index) {
      for (std::size_t i = 0; i < width; ++i) cells[i] = found->columns[i].take(found->order[index]);
      visitor(FetchedRow{cells, index, count});
    }
    return true;
  }

  auto rows = identifiedRows(store, fetch.file, *entity, fetch.selection.paths, fetch.orderedHere);
  if (!rows) return false;
  if (fetch.merging) {
    rows = mergeUnsavedChanges(std::move(*rows), std::move(fetch.affected), fetch.overlay, request, *entity,
                               store.schema(), fetch.selection);
    if (!rows) return false;
  }
  for (std::size_t index = 0; index < rows->size(); ++index)
    visitor(FetchedRow{std::span((*rows)[index].cells).first(width), index, rows->size()});
  return true;
}

std::size_t FetchEngine::countRelated(ObjectContext& context, const ObjectID& id, std::string_view toManyKey) {
  const EntityDescription* entity = context.schema().entity(id.entityName());
  const RelationshipDescription* r = entity ? entity->relationship(toManyKey) : nullptr;
  // An unknown entity, a key that is not a to-many and a record the context has no values for all
  // answer 0.
  if (!r || !r->toMany || !context.valuesForObject(id)) return 0;
  Overlay overlay(*context.store_, context.collectChanges());
  bool failed = false;
  // Asks for the full count, not just the first match. A failed query also answers 0, even if
  // pending records were already counted, so a caller cannot tell failure from having none.
  auto count = overlay.related(id, *r, false, failed);
  return failed ? 0 : count;
}

}  // namespace lq::detail
