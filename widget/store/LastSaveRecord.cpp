// Implements the road's last save as a record that another process of the
// same person takes back: what the create made, with the values its checks
// compare, and how the entry was named.
#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/objectstore/RecordValue.h"
#include "widget/store/SaveRoad.h"

namespace lq {

namespace {

using nlohmann::json;

// A value with its kind, so that it reads back as the same value of the same
// type: the take-back compares the record's values with the store's exactly.
json toJSON(const RecordValue& value) {
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        // An empty value becomes a bare null, the one kind without a tag; valueFromJSON turns null
        // back into an empty value.
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          // The tag keeps the kind apart from the JSON type: the integer 5 becomes ["int",5] and
          // the text "5" becomes ["text","5"], so neither can come back as the other.
          return json::array({"int", v});
        } else if constexpr (std::is_same_v<T, bool>) {
          return json::array({"bool", v});
        } else if constexpr (std::is_same_v<T, std::string>) {
          return json::array({"text", v});
        } else if constexpr (std::is_same_v<T, Decimal>) {
          // Kept as text because the JSON library reads a number with a fraction as a double,
          // which cannot hold every decimal exactly.
          return json::array({"decimal", v.toString()});
        } else if constexpr (std::is_same_v<T, Date>) {
          return json::array({"date", dateToStoreText(v)});
        } else {
          return json::array({"id", v.uriRepresentation()});
        }
      },
      value);
}

// Starts from an explicit object so that an empty dictionary is written as {}; a default json is
// null, which valuesFromJSON refuses.
json toJSON(const ValueDictionary& values) {
  json object = json::object();
  for (const auto& [key, value] : values) object[key] = toJSON(value);
  return object;
}

// A null ID is refused like malformed text, so an ID that comes out of here always names
// something.
std::optional<ObjectID> idFromJSON(const json& j) {
  if (!j.is_string()) return std::nullopt;
  std::optional<ObjectID> id = ObjectID::fromURIRepresentation(j.get<std::string>());
  if (!id || id->isNull()) return std::nullopt;
  return id;
}

// The value a record wrote, or nothing when it is of no kind this writes.
std::optional<RecordValue> valueFromJSON(const json& j) {
  // Null is a successful read of an empty value. Callers must therefore test the optional, not the
  // value in it.
  if (j.is_null()) return RecordValue{};
  if (!j.is_array() || j.size() != 2 || !j[0].is_string()) return std::nullopt;
  const std::string kind = j[0].get<std::string>();
  const json& v = j[1];
  if (kind == "int" && v.is_number_integer()) return RecordValue{v.get<std::int64_t>()};
  if (kind == "bool" && v.is_boolean()) return RecordValue{v.get<bool>()};
  if (kind == "text" && v.is_string()) return RecordValue{v.get<std::string>()};
  // The remaining kinds all carry text. A tag whose payload has the wrong type, such as
  // ["int",1.5], stops here; ["int","5"] passes but matches no kind below and ends at the last
  // return.
  if (!v.is_string()) return std::nullopt;
  const std::string text = v.get<std::string>();
  if (kind == "decimal") {
    if (auto decimal = Decimal::fromString(text)) return RecordValue{*decimal};
  } else if (kind == "date") {
    if (auto date = dateFromStoreText(text)) return RecordValue{*date};
  } else if (kind == "id") {
    if (auto id = idFromJSON(v)) return RecordValue{*id};
  }
  return std::nullopt;
}

// All or nothing: one unreadable item refuses the whole dictionary, so a partial set of values
// never reaches a comparison.
std::optional<ValueDictionary> valuesFromJSON(const json& j) {
  if (!j.is_object()) return std::nullopt;
  ValueDictionary values;
  for (const auto& [key, item] : j.items()) {
    std::optional<RecordValue> value = valueFromJSON(item);
    if (!value) return std::nullopt;
    values.emplace(key, std::move(*value));
  }
  return values;
}

}  // namespace

std::string SaveRoad::lastSaveRecord() const {
  // Held to the end, because creation refers into lastSaved_, which adoptLastSave may replace from
  // another thread.
  std::lock_guard lock(mutex_);
  if (!lastSaved_) return {};
  const LQCreatedTransaction& creation = lastSaved_->creation;
  json made = json::array();
  for (const ObjectID& id : creation.createdRecords) made.push_back(id.uriRepresentation());
  json madeValues = json::object();
  // JSON object keys must be strings, so each ID is written as its URI and parsed again by
  // adoptLastSave.
  for (const auto& [id, values] : creation.createdValues) madeValues[id.uriRepresentation()] = toJSON(values);
  json record = {
      {"transaction", creation.transaction.uriRepresentation()},
      {"values", toJSON(creation.values)},
      {"createdRecords", std::move(made)},
      {"createdValues", std::move(madeValues)},
      {"taughtPayee", creation.taughtPayee ? json(creation.taughtPayee->uriRepresentation()) : json(nullptr)},
      {"payeeCategoryBefore", toJSON(creation.payeeCategoryBefore)},
      {"payeeCategoryAfter", toJSON(creation.payeeCategoryAfter)},
      {"summary", lastSaved_->summary},
  };
  return record.dump();
}

// Reads what lastSaveRecord wrote. Everything is built in a local Saved first, so a false return
// leaves the present last save untouched.
bool SaveRoad::adoptLastSave(std::string_view text) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // fails the next check.
  json record = json::parse(text, nullptr, false);
  if (!record.is_object()) return false;
  auto field = [&](const char* key) -> const json& {
    // Static so that the returned reference outlives the call. It is null, so an absent "values"
    // is refused, while an absent "taughtPayee" reads as no payee.
    static const json missing;
    auto it = record.find(key);
    return it == record.end() ? missing : *it;
  };
  Saved saved;
  LQCreatedTransaction& creation = saved.creation;
  std::optional<ObjectID> transaction = idFromJSON(field("transaction"));
  std::optional<ValueDictionary> values = valuesFromJSON(field("values"));
  std::optional<RecordValue> before = valueFromJSON(field("payeeCategoryBefore"));
  std::optional<RecordValue> after = valueFromJSON(field("payeeCategoryAfter"));
  const json& made = field("createdRecords");
  const json& madeValues = field("createdValues");
  const json& payee = field("taughtPayee");
  const json& summary = field("summary");
  // These checks come before the optionals are dereferenced below. A payee may be null, but one
  // that is present must be a readable ID.
  if (!transaction || !values || !before || !after || !made.is_array() || !madeValues.is_object() ||
      !summary.is_string() || !(payee.is_null() || idFromJSON(payee)))
    return false;
  creation.transaction = std::move(*transaction);
  creation.values = std::move(*values);
  creation.payeeCategoryBefore = std::move(*before);
  creation.payeeCategoryAfter = std::move(*after);
  if (!payee.is_null()) creation.taughtPayee = idFromJSON(payee);
  for (const json& item : made) {
    std::optional<ObjectID> id = idFromJSON(item);
    if (!id) return false;
    creation.createdRecords.push_back(std::move(*id));
  }
  for (const auto& [key, item] : madeValues.items()) {
    std::optional<ObjectID> id = idFromJSON(key);
    std::optional<ValueDictionary> given = valuesFromJSON(item);
    if (!id || !given) return false;
    creation.createdValues.emplace(std::move(*id), std::move(*given));
  }
  saved.summary = summary.get<std::string>();
  // Locked only for the replacement, as the parsing above touches no shared state.
  std::lock_guard lock(mutex_);
  lastSaved_ = std::move(saved);
  return true;
}

}  // namespace lq
