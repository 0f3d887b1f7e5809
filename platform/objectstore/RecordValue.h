// Values that records hold: object identifiers, the record value variant and
// the string-keyed dictionary used for settings and dictionary fetch rows.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/Date.h"
#include "platform/base/Decimal.h"

namespace lq {

// Names one record of one entity. The key is a UUID text written into the
// record's row when the record is inserted, so an identifier handed out before
// the first save is already final, survives reloading the store, and means the
// same record in every process that opens the file.
class ObjectID {
 public:
  ObjectID() = default;
  ObjectID(std::string entityName, std::string key);

  const std::string& entityName() const { return entity_; }
  const std::string& key() const { return key_; }
  bool isNull() const { return key_.empty(); }

  // "lq-object:<entity>/<key>", for handing an identifier to another program.
  std::string uriRepresentation() const;
  static std::optional<ObjectID> fromURIRepresentation(std::string_view text);

  friend bool operator==(const ObjectID&, const ObjectID&) = default;
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 reads the defaulted comparison's own `0` as a null pointer.
  friend std::strong_ordering operator<=>(const ObjectID&, const ObjectID&) = default;

 private:
  std::string entity_;
  std::string key_;
};

struct ObjectIDHash {
  std::size_t operator()(const ObjectID& id) const;
};

// One attribute or to-one value. std::monostate is "none" (SQL NULL, nil).
using RecordValue = std::variant<std::monostate, std::int64_t, bool, std::string, Decimal, Date, ObjectID>;

// String keys to values; entries with no value are simply absent.
using ValueDictionary = std::map<std::string, RecordValue, std::less<>>;

inline bool isNone(const RecordValue& value) { return std::holds_alternative<std::monostate>(value); }

// The value under `key` when it is present and of type T; nullptr otherwise.
template <typename T>
const T* valueOfType(const ValueDictionary& dictionary, std::string_view key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return nullptr;
  return std::get_if<T>(&it->second);
}

// A fresh random (version 4) UUID in lower-case text.
std::string newRecordKey();

// Dates are kept as UTC text "YYYY-MM-DDTHH:MM:SS.ffffffZ" (microseconds), which
// sorts chronologically and reads well in sqlite3. Reading also accepts a blank
// instead of "T", 0 to 9 fraction digits (cut to six) and a missing "Z".
// Only a date for which isStorableDate holds has such a text: the store
// refuses the others rather than write a year that is not four digits.
std::string dateToStoreText(Date date);
std::optional<Date> dateFromStoreText(std::string_view text);

}  // namespace lq
