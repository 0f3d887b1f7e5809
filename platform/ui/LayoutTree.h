// The layout file's text read into one flat list of values, for the loader
// alone. A tree of nlohmann's own (a map and strings for every object) took
// more to build and tear down than reading the text did; this one is two
// buffers. Its accessors answer what Json's would, and where Json's would
// throw, they rebuild the value as a Json and throw from the same accessor,
// so that the loader's messages stay Json's.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace lq::layout_tree {

using Json = nlohmann::json;

class Tree;

// One value in a tree, or none (a member that is not there). A value that is
// not there answers size 0 and no elements, as an empty array would.
class Ref {
 public:
  Ref() = default;
  Ref(const Tree* tree, std::size_t index) : tree_(tree), index_(index) {}

  explicit operator bool() const { return tree_ != nullptr; }
  Json::value_t type() const;
  bool isObject() const { return type() == Json::value_t::object; }
  bool isArray() const { return type() == Json::value_t::array; }
  bool isString() const { return type() == Json::value_t::string; }
  bool isNumber() const;

  // Json::get<T> for T a number, bool or std::string.
  template <class T>
  T get() const;
  // The text of a string value; any other fails as Json::get<std::string>.
  std::string_view string() const;

  // Json::size and the const Json::operator[](std::size_t).
  std::size_t size() const;
  Ref operator[](std::size_t index) const;
  // Json::at(std::size_t).
  Ref at(std::size_t index) const;
  // An object's member (the last one of that name, as Json keeps); none for
  // any other value, as Json::find answers.
  Ref find(std::string_view key) const;
  // Json::value(key, fallback).
  template <class T>
  T value(std::string_view key, T fallback) const;

  // What a range-for over the Json visits: an array's elements, an object's
  // member values by name, null nothing, any other value itself.
  template <class F>
  void forEach(F&& visit) const;

  // An array's elements; an object's member values by name, one per name.
  std::vector<Ref> elements() const;

  // For a walk over an object's members in the text's order (repeated names included).
  template <class F>
  void forEachMember(F&& visit) const;

  // The value as a Json, for failing as Json does.
  Json toJson() const;

 private:
  std::size_t next(std::size_t index) const;

  const Tree* tree_ = nullptr;
  std::size_t index_ = 0;
};

class Tree {
 public:
  // False when `text` is not JSON (Json::parse would fail).
  bool parse(std::string_view text);
  Ref root() const { return nodes_.empty() ? Ref() : Ref(this, 0); }

 private:
  friend class Ref;
  friend struct Reader;
  struct Node {
    Json::value_t type = Json::value_t::null;
    std::size_t end = 0;  // one past this value's last node
    std::size_t keyOffset = 0, keyLength = 0;
    std::size_t textOffset = 0, textLength = 0;  // a string's text
    union {
      bool boolean;
      std::int64_t integer;
      std::uint64_t unsignedInteger;
      double real;
    };
    Node() : integer(0) {}
  };
  std::string_view text(std::size_t offset, std::size_t length) const { return {strings_.data() + offset, length}; }

  std::vector<Node> nodes_;
  std::string strings_;
};

// Templates ------------------------------------------------------------------

template <class T>
T Ref::get() const {
  const Tree::Node& node = tree_->nodes_[index_];
  if constexpr (std::is_same_v<T, bool>) {
    if (node.type == Json::value_t::boolean) return node.boolean;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (node.type == Json::value_t::string) return std::string(string());
  } else {
    switch (node.type) {
      case Json::value_t::number_integer:
        return static_cast<T>(node.integer);
      case Json::value_t::number_unsigned:
        return static_cast<T>(node.unsignedInteger);
      case Json::value_t::number_float:
        // A number beyond what an integer member holds (1e300 as a tag) is
        // refused: converting it would be undefined. Fractions truncate, as
        // Json's own conversion does.
        if constexpr (std::is_integral_v<T>) {
          const double bound = std::ldexp(1.0, std::numeric_limits<T>::digits);
          const bool fits =
              std::is_signed_v<T> ? node.real >= -bound && node.real < bound : node.real > -1.0 && node.real < bound;
          if (!fits)
            throw Json::out_of_range::create(406, "a number does not fit the integer it stands for",
                                             static_cast<const Json*>(nullptr));
        }
        return static_cast<T>(node.real);
      default:
        break;
    }
  }
  return toJson().get<T>();  // throws
}

template <class T>
T Ref::value(std::string_view key, T fallback) const {
  if (!isObject()) return toJson().value(std::string(key), fallback);  // throws
  Ref member = find(key);
  return member ? member.get<T>() : fallback;
}

template <class F>
void Ref::forEach(F&& visit) const {
  if (!*this || type() == Json::value_t::null) return;
  if (type() != Json::value_t::array && type() != Json::value_t::object) {
    visit(*this);
    return;
  }
  for (const Ref& element : elements()) visit(element);
}

template <class F>
void Ref::forEachMember(F&& visit) const {
  const Tree::Node& node = tree_->nodes_[index_];
  for (std::size_t i = index_ + 1; i < node.end; i = next(i)) {
    const Tree::Node& member = tree_->nodes_[i];
    visit(tree_->text(member.keyOffset, member.keyLength), Ref(tree_, i));
  }
}

}  // namespace lq::layout_tree
