// Implements lq-store's lists: one fetch per kind, printed as a table or JSON.
#include "tools/lq-store/Listing.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <vector>

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "platform/objectstore/ManagedObject.h"
#include "tools/lq-store/Editing.h"

namespace lq::tool {

namespace {

namespace A = LQAttribute;
namespace E = LQEntity;
using json = nlohmann::json;

// Reads one record's values into JSON. Each to-one becomes {"id", "name"}
// (the code for a currency, with its rate), or null; looked-up records are
// remembered, since many rows name the same few.
class RecordReader {
 public:
  // The reader shares ownership of the context, which it needs for following links while rows are
  // read. What it remembers is never refreshed, so use one reader per listing and make no edits in
  // between.
  explicit RecordReader(std::shared_ptr<ObjectContext> context) : context_(std::move(context)) {}

  // A missing value becomes JSON null and an empty text stays "", so JSON readers can tell them
  // apart. In the table both give an empty cell.
  json text(const ManagedObject& object, const char* key) const {
    auto value = object.stringValueForKey(key);
    return value ? json(*value) : json(nullptr);
  }
  // Written as a string, not a JSON number, so that a program reading the output doesn't round the
  // digits through binary floating point.
  json decimal(const ManagedObject& object, const char* key) const {
    auto value = object.decimalValueForKey(key);
    return value ? json(value->toString()) : json(nullptr);
  }
  json date(const ManagedObject& object, const char* key) const {
    auto value = object.dateValueForKey(key);
    return value ? json(dateToStoreText(*value)) : json(nullptr);
  }

  // Gives one of three shapes: null when the record has no link, an object with "id" alone when
  // the target can't be found, and otherwise "id" plus the descriptive fields. Code reading the
  // result must therefore not assume that "name" or "code" is there.
  json reference(const ManagedObject& object, const char* key) {
    auto id = object.objectIDForKey(key);
    if (!id) return nullptr;
    auto known = references_.find(*id);
    if (known != references_.end()) return known->second;
    json entry = {{"id", id->uriRepresentation()}};
    if (auto target = context_->existingObjectWithID(*id)) {
      if (id->entityName() == E::Currency) {
        entry["code"] = text(*target, A::code);
        entry["rate"] = decimal(*target, A::rate);
      } else {
        entry["name"] = text(*target, A::name);
      }
    }
    // The find above missed, so this emplace inserts, and the stored copy is returned. Targets
    // that could not be found are remembered too and aren't looked up again.
    return references_.emplace(*id, std::move(entry)).first->second;
  }

  // The currency of the account that the record's `key` names, as reference() gives it.
  json currencyOfAccount(const ManagedObject& object, const char* key) {
    // Takes two steps, from the record to its account and from the account to its currency, and
    // remembers the outcome per account. A thousand transactions on one account thus cost one
    // account look-up here. A missing account, or one without a currency, is remembered as null.
    auto id = object.objectIDForKey(key);
    if (!id) return nullptr;
    auto known = accountCurrencies_.find(*id);
    if (known != accountCurrencies_.end()) return known->second;
    json currency = nullptr;
    if (auto account = context_->existingObjectWithID(*id)) currency = reference(*account, A::currency);
    return accountCurrencies_.emplace(*id, std::move(currency)).first->second;
  }

 private:
  std::shared_ptr<ObjectContext> context_;
  // Keyed by the linked record, whatever its entity, so a currency reached from several accounts
  // is read once.
  std::map<ObjectID, json> references_;
  // Kept apart from references_ because the same account ID leads to different JSON in each: there
  // the account's own id and name, here its currency.
  std::map<ObjectID, json> accountCurrencies_;
};

// A table column: a title and how a record's JSON turns into the cell.
struct Column {
  const char* title;
  // Works on the finished JSON and not on the stored object, so table and JSON output draw on the
  // same values.
  std::function<std::string(const json&)> cell;
};

// Turns a JSON value into cell text. False becomes an empty cell, so flag columns show "yes" just
// where it applies, while the JSON output still says false. Other values, such as a sort_id of 12,
// are printed as JSON writes them: 12.
std::string plain(const json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "yes" : "";
  return value.dump();
}

// The lambda keeps the key pointer and not a copy of the text, so pass literals or constants that
// outlive the column. A key absent from the record falls back to null and gives an empty cell.
Column field(const char* title, const char* key) {
  return {title, [key](const json& record) { return plain(record.value(key, json())); }};
}

// A to-one's name (or code) from the record's JSON.
Column referenceField(const char* title, const char* key, const char* inner = "name") {
  return {title, [key, inner](const json& record) {
            // value() returns a copy, which this const reference keeps alive until the lambda
            // ends. A null link is no object and gives an empty cell.
            const json& target = record.value(key, json());
            return target.is_object() ? plain(target.value(inner, json())) : "";
          }};
}

// An amount followed by its currency's code, as a person reads it.
Column amountField(const char* title, const char* amountKey, const char* currencyKey) {
  return {title, [amountKey, currencyKey](const json& record) {
            std::string amount = plain(record.value(amountKey, json()));
            const json& currency = record.value(currencyKey, json());
            // Example: amount "12.50" with currency code "EUR" gives "12.50 EUR". Without a
            // currency the bare amount is shown; without an amount the cell is empty, so no code
            // ever stands alone.
            if (amount.empty() || !currency.is_object()) return amount;
            std::string code = plain(currency.value("code", json()));
            return code.empty() ? amount : amount + " " + code;
          }};
}

// The first block of a record key: enough to tell records apart by eye.
Column shortIdentifier(const char* title, const char* key) {
  // Parses the URI from the record's JSON back into an ObjectID and shows the first 8 characters
  // of its key. In the accounts table this reveals whether two accounts with the same code share a
  // currency record. A missing or unreadable identifier gives an empty cell.
  return {title, [key](const json& record) {
            const json& target = record.value(key, json());
            if (!target.is_object()) return std::string();
            auto id = ObjectID::fromURIRepresentation(target.value("id", ""));
            return id ? id->key().substr(0, 8) : std::string();
          }};
}

struct Query {
  const char* entity;
  // An empty list asks for no particular order.
  std::vector<SortDescriptor> sort;
  const char* ownerKey;  // key path of the owner name
};

Query queryFor(ListKind kind) {
  switch (kind) {
    case ListKind::Accounts:
      return {E::Account, {{A::sort_id, true}}, A::ownerName};
    case ListKind::Categories:
      return {E::Category, {}, A::ownerName};
    case ListKind::Payees:
      return {E::Payee, {}, A::ownerName};
    case ListKind::Tags:
      return {E::Tag, {}, A::ownerName};
    case ListKind::Descriptions:
      return {E::Description, {}, A::ownerName};
    case ListKind::Transactions:
      // A transaction is filtered through its account's owner. Filtering by owner therefore goes
      // by the `account` side: a transfer into that owner's account from someone else's is not
      // matched by its destination.
      return {E::Transaction, {{A::date, true}}, "account.ownerName"};
  }
  // Every kind returns from the switch; this covers a value outside the enumerators, so the
  // function still ends in a return.
  return {E::Account, {}, A::ownerName};
}

// The keys must match those that readRecord writes for the same kind. A misspelt key raises no
// error and just leaves the column empty, so change both functions together.
std::vector<Column> columnsFor(ListKind kind) {
  switch (kind) {
    case ListKind::Accounts:
      return {field("NAME", "name"),
              field("OWNER", "ownerName"),
              field("SORT_ID", "sort_id"),
              referenceField("CURRENCY", "currency", "code"),
              referenceField("RATE", "currency", "rate"),
              shortIdentifier("CURRENCY_RECORD", "currency")};
    case ListKind::Categories:
      return {field("NAME", "name"), field("TYPE", "type"), field("OWNER", "ownerName"),
              referenceField("PARENT", "parent")};
    case ListKind::Payees:
      return {field("NAME", "name"), field("OWNER", "ownerName"),
              referenceField("LAST_CATEGORY", "last_used_category")};
    case ListKind::Tags:
      return {field("NAME", "name"), field("OWNER", "ownerName"), field("DEFAULT", "is_default")};
    case ListKind::Descriptions:
      return {field("NAME", "name"), field("TYPE", "type"), field("OWNER", "ownerName"), field("IN_USE", "in_use")};
    case ListKind::Transactions:
      return {field("DATE", "date"),
              field("TYPE", "type"),
              amountField("AMOUNT", "amount", "currency"),
              referenceField("ACCOUNT", "account"),
              amountField("TO_AMOUNT", "destination_amount", "destination_currency"),
              referenceField("TO_ACCOUNT", "destination_account"),
              referenceField("CATEGORY", "category"),
              referenceField("DESCRIPTION", "description"),
              referenceField("PAYEE", "payee"),
              referenceField("TAG", "tag"),
              field("PENDING", "pending"),
              field("NOTES", "notes")};
  }
  return {};
}

// Builds the one JSON form of a record that both outputs use. `inUse` matters for descriptions
// alone and may be empty for the other kinds.
json readRecord(ListKind kind, const ManagedObject& object, RecordReader& reader, const std::set<ObjectID>& inUse) {
  json record = {{"id", object.objectID().uriRepresentation()}};
  // A lambda, so the type is read just for the kinds that have one. A missing type is treated as 0
  // before it is turned into a name.
  auto type = [&] { return transactionTypeName(object.integerValueForKey(A::type).value_or(0)); };
  // Transactions carry no name or owner in their JSON; the linked account identifies them instead.
  if (kind != ListKind::Transactions) {
    record["name"] = reader.text(object, A::name);
    record["ownerName"] = reader.text(object, A::ownerName);
  }
  switch (kind) {
    case ListKind::Accounts:
      record["sort_id"] = object.integerValueForKey(A::sort_id).value_or(0);
      record["currency"] = reader.reference(object, A::currency);
      break;
    case ListKind::Categories:
      record["type"] = type();
      record["parent"] = reader.reference(object, A::parent);
      break;
    case ListKind::Payees:
      record["last_used_category"] = reader.reference(object, A::last_used_category);
      break;
    case ListKind::Tags:
      record["is_default"] = object.boolValueForKey(A::is_default).value_or(false);
      break;
    case ListKind::Descriptions:
      record["type"] = type();
      record["in_use"] = inUse.count(object.objectID()) > 0;
      break;
    case ListKind::Transactions:
      record["date"] = reader.date(object, A::date);
      record["type"] = type();
      record["amount"] = reader.decimal(object, A::amount);
      record["destination_amount"] = reader.decimal(object, A::destination_amount);
      record["pending"] = object.boolValueForKey(A::pending).value_or(false);
      record["notes"] = reader.text(object, A::notes);
      // Each link is stored under its own attribute name, with null for an absent one, so every
      // transaction has the same set of keys whatever its type.
      for (const char* key : {A::account, A::destination_account, A::category, A::description, A::payee, A::tag})
        record[key] = reader.reference(object, key);
      // Amounts are in their account's currency.
      record["currency"] = reader.currencyOfAccount(object, A::account);
      // With no destination account this is null, and the TO_AMOUNT cell then shows no code.
      record["destination_currency"] = reader.currencyOfAccount(object, A::destination_account);
      break;
  }
  return record;
}

}  // namespace

std::optional<ListKind> listKindFromName(std::string_view name) {
  // Built on the first call and kept. The string_view keys point at literals, which live as long
  // as the program does. Names must match exactly, in lower case and plural.
  static const std::map<std::string_view, ListKind> kinds = {{"accounts", ListKind::Accounts},
                                                             {"categories", ListKind::Categories},
                                                             {"payees", ListKind::Payees},
                                                             {"tags", ListKind::Tags},
                                                             {"descriptions", ListKind::Descriptions},
                                                             {"transactions", ListKind::Transactions}};
  auto it = kinds.find(name);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

Outcome list(const std::shared_ptr<ObjectContext>& context, ListKind kind, const std::optional<std::string>& owner,
             bool json, std::ostream& out) {
  Query query = queryFor(kind);
  auto request = FetchRequest::fetchRequestWithEntityName(query.entity);
  // Without an owner no predicate is set and the records of all owners are listed. The key differs
  // by kind, which is why it comes from the query.
  if (owner) request.predicate = Predicate::equal(query.ownerKey, *owner);
  request.sortDescriptors = query.sort;
  FetchResult result = context->executeFetchRequest(request);
  // Checked before anything is written, so a failed read leaves `out` untouched.
  if (!result.succeeded) return Outcome::failure("cannot read the store");

  // "In use" is one EXISTS query for all descriptions, not a count per row.
  std::set<ObjectID> inUse;
  if (kind == ListKind::Descriptions) {
    // Not narrowed to the owner: the set may hold more descriptions than are listed, which does no
    // harm because it is only asked about listed ones.
    auto used = FetchRequest::fetchRequestWithEntityName(E::Description);
    used.predicate = Predicate::hasAny(A::transactions);
    for (const auto& object : context->executeFetchRequest(used).objects) inUse.insert(object->objectID());
  }

  // One reader serves all rows, so a currency or category named by many of them is looked up once.
  RecordReader reader(context);
  // The type is spelled out in full because the parameter `json` hides the alias of that name
  // inside this function.
  nlohmann::json records = nlohmann::json::array();
  for (const auto& object : result.objects) records.push_back(readRecord(kind, *object, reader, inUse));

  if (json) {
    // Names are stored as given; bytes that are not UTF-8 show as U+FFFD here.
    out << records.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return Outcome::success();
  }
  Table table;
  auto columns = columnsFor(kind);
  for (const auto& column : columns) table.columns.emplace_back(column.title);
  for (const auto& record : records) {
    std::vector<std::string> row;
    row.reserve(columns.size());
    // Cells are added in the same column order as the titles above, which is what keeps each value
    // under its heading.
    for (const auto& column : columns) row.push_back(column.cell(record));
    table.rows.push_back(std::move(row));
  }
  table.print(out);
  return Outcome::success();
}

}  // namespace lq::tool
