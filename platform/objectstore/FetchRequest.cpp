// Implements the predicate constructors.
#include "platform/objectstore/FetchRequest.h"

namespace lq {

Predicate::Predicate(Kind kind, std::string keyPath, RecordValue value)
    : kind_(kind), keyPath_(std::move(keyPath)), value_(std::move(value)) {}

Predicate Predicate::equal(std::string keyPath, RecordValue value) {
  return Predicate(Kind::Equal, std::move(keyPath), std::move(value));
}

Predicate Predicate::notEqual(std::string keyPath, RecordValue value) {
  return Predicate(Kind::NotEqual, std::move(keyPath), std::move(value));
}

Predicate Predicate::equalIgnoringCase(std::string keyPath, std::string value) {
  return Predicate(Kind::EqualIgnoringCase, std::move(keyPath), RecordValue(std::move(value)));
}

// Only the key is needed here, so the value stays none.
Predicate Predicate::hasAny(std::string toManyKey) { return Predicate(Kind::HasAny, std::move(toManyKey), {}); }

Predicate Predicate::conjunction(std::vector<Predicate> predicates) {
  // The And node itself has an empty key path and a none value; its conditions sit only in the
  // subpredicates. An empty input gives an And with no subpredicates.
  Predicate result(Kind::And, {}, {});
  for (auto& p : predicates) {
    // Flatten so deep chains of && stay shallow.
    if (p.kind_ == Kind::And) {
      // One level is enough: And nodes are built only here, so the parts of p contain no further
      // And. For example, (a && b) && c becomes one And holding a, b, c, in that order.
      for (auto& sub : p.subpredicates_) result.subpredicates_.push_back(std::move(sub));
    } else {
      result.subpredicates_.push_back(std::move(p));
    }
  }
  return result;
}

Predicate operator&&(Predicate a, Predicate b) {
  std::vector<Predicate> both;
  both.push_back(std::move(a));
  both.push_back(std::move(b));
  return Predicate::conjunction(std::move(both));
}

}  // namespace lq
