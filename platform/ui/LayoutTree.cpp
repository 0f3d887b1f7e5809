// Reading the layout's text into a flat tree through Json's SAX interface, and
// the tree's accessors that answer as Json's do.
#include "platform/ui/LayoutTree.h"

#include <algorithm>
#include <utility>

namespace lq::layout_tree {

// The SAX handler: each value becomes a node after those before it, and a
// container's node learns where it ends when it closes.
struct Reader : nlohmann::json_sax<Json> {
  explicit Reader(Tree& tree) : tree(tree) {}

  Tree& tree;
  // Indices of the containers not yet closed, innermost last. Indices rather than pointers,
  // because nodes_ may move its nodes as it grows.
  std::vector<std::size_t> open;
  // Where the name last read by key() lies in strings_, held until the value it belongs to is
  // added.
  std::size_t keyOffset = 0, keyLength = 0;

  // A new node ends right after itself, which is final for a scalar; close() moves the end of a
  // container. The pending name is cleared once taken, so that the elements of an array under that
  // name do not carry it too. The reference returned holds only until the next add().
  Tree::Node& add(Json::value_t type) {
    Tree::Node& node = tree.nodes_.emplace_back();
    node.type = type;
    node.end = tree.nodes_.size();
    node.keyOffset = keyOffset;
    node.keyLength = keyLength;
    keyOffset = keyLength = 0;
    return node;
  }
  // Hands back an offset, since strings_ may move its buffer when it grows.
  std::size_t keep(const std::string& text) {
    std::size_t offset = tree.strings_.size();
    tree.strings_ += text;
    return offset;
  }
  // For {"a":[1,2],"b":3} the nodes are 0 the object, 1 the array, 2 and 3 its numbers, 4 the last
  // number. The array closes with end 4, the index of its next sibling, and the object with end 5.
  bool close() {
    tree.nodes_[open.back()].end = tree.nodes_.size();
    open.pop_back();
    return true;
  }

  // The handlers return true to let the parser go on; false stops it.
  bool null() override { return add(Json::value_t::null), true; }
  bool boolean(bool value) override { return add(Json::value_t::boolean).boolean = value, true; }
  bool number_integer(number_integer_t value) override {
    return add(Json::value_t::number_integer).integer = value, true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    return add(Json::value_t::number_unsigned).unsignedInteger = value, true;
  }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    return add(Json::value_t::number_float).real = value, true;
  }
  bool string(string_t& value) override {
    std::size_t offset = keep(value);
    Tree::Node& node = add(Json::value_t::string);
    node.textOffset = offset;
    node.textLength = value.size();
    return true;
  }
  bool binary(binary_t& /*value*/) override { return false; }  // not in JSON text
  bool start_object(std::size_t /*elements*/) override {
    add(Json::value_t::object);
    open.push_back(tree.nodes_.size() - 1);
    return true;
  }
  bool key(string_t& value) override {
    keyOffset = keep(value);
    keyLength = value.size();
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*elements*/) override {
    add(Json::value_t::array);
    open.push_back(tree.nodes_.size() - 1);
    return true;
  }
  bool end_array() override { return close(); }
  // Returning false makes sax_parse return false instead of throwing, so parse() reports bad text
  // without a position or message.
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*ex*/) override {
    return false;
  }
};

bool Tree::parse(std::string_view text) {
  nodes_.clear();
  strings_.clear();
  // About one value in every dozen bytes of a layout; a guess, not a limit.
  nodes_.reserve(text.size() / 12 + 1);
  strings_.reserve(text.size() / 2);
  Reader reader(*this);
  if (!Json::sax_parse(text, &reader)) {
    // Drops the nodes read before the error, so that root() answers none rather than half a tree.
    nodes_.clear();
    return false;
  }
  return true;
}

// Ref -----------------------------------------------------------------------

Json::value_t Ref::type() const { return tree_->nodes_[index_].type; }

bool Ref::isNumber() const {
  Json::value_t t = type();
  return t == Json::value_t::number_integer || t == Json::value_t::number_unsigned || t == Json::value_t::number_float;
}

// The view points into the tree's strings_, so it must not outlive the tree or its next parse().
std::string_view Ref::string() const {
  const Tree::Node& node = tree_->nodes_[index_];
  if (node.type != Json::value_t::string) (void)toJson().get<std::string>();  // throws
  return tree_->text(node.textOffset, node.textLength);
}

// Steps over the value with everything nested in it, to its next sibling or, after the last one,
// to the container's end.
std::size_t Ref::next(std::size_t index) const { return tree_->nodes_[index].end; }

std::vector<Ref> Ref::elements() const {
  const Tree::Node& node = tree_->nodes_[index_];
  std::vector<Ref> result;
  for (std::size_t i = index_ + 1; i < node.end; i = next(i)) result.emplace_back(tree_, i);
  if (node.type != Json::value_t::object) return result;
  // Json keeps one member per name, the last, and visits them by name.
  auto keyOf = [this](const Ref& member) {
    const Tree::Node& n = tree_->nodes_[member.index_];
    return tree_->text(n.keyOffset, n.keyLength);
  };
  // Stable, so that members of one name stay in the text's order and the last of each run is the
  // last written.
  std::stable_sort(result.begin(), result.end(), [&](const Ref& a, const Ref& b) { return keyOf(a) < keyOf(b); });
  std::vector<Ref> unique;
  for (std::size_t i = 0; i < result.size(); ++i) {
    // With b:1, a:2, b:3 the sorted list is a:2, b:1, b:3; b:1 is skipped for having its own name
    // after it, leaving a:2, b:3.
    if (i + 1 < result.size() && keyOf(result[i]) == keyOf(result[i + 1])) continue;
    unique.push_back(result[i]);
  }
  return unique;
}

std::size_t Ref::size() const {
  if (!*this) return 0;
  switch (type()) {
    case Json::value_t::null:
      return 0;
    case Json::value_t::array: {
      std::size_t count = 0;
      const Tree::Node& node = tree_->nodes_[index_];
      for (std::size_t i = index_ + 1; i < node.end; i = next(i)) ++count;
      return count;
    }
    case Json::value_t::object:
      // Counted through elements() so that a repeated name counts once.
      return elements().size();
    default:
      return 1;
  }
}

Ref Ref::operator[](std::size_t index) const {
  if (*this && isArray()) {
    const Tree::Node& node = tree_->nodes_[index_];
    std::size_t i = index_ + 1;
    // Siblings differ in how many nodes they span, so reaching an element means walking from the
    // first one.
    for (std::size_t k = 0; k < index && i < node.end; ++k) i = next(i);
    return i < node.end ? Ref(tree_, i) : Ref();
  }
  const Json json = toJson();
  (void)json[index];  // throws: Json's const operator[] takes only an array
  return {};
}

Ref Ref::at(std::size_t index) const {
  if (*this && isArray()) {
    const Tree::Node& node = tree_->nodes_[index_];
    std::size_t i = index_ + 1;
    for (std::size_t k = 0; k < index && i < node.end; ++k) i = next(i);
    // Past the end, the rebuilt array below throws Json's own out-of-range error; a value that is
    // not there does too, being rebuilt as an empty array.
    if (i < node.end) return Ref(tree_, i);
  }
  (void)toJson().at(index);  // throws: not an array, or out of range
  return {};
}

Ref Ref::find(std::string_view key) const {
  if (!*this || !isObject()) return {};
  Ref found;
  // Runs through every member without stopping at a match, because a later one of the same name
  // replaces it.
  forEachMember([&](std::string_view name, Ref member) {
    if (name == key) found = member;
  });
  return found;
}

Json Ref::toJson() const {
  if (!*this) return Json::array();
  const Tree::Node& node = tree_->nodes_[index_];
  switch (node.type) {
    case Json::value_t::boolean:
      return node.boolean;
    case Json::value_t::number_integer:
      return node.integer;
    case Json::value_t::number_unsigned:
      return node.unsignedInteger;
    case Json::value_t::number_float:
      return node.real;
    case Json::value_t::string:
      return std::string(tree_->text(node.textOffset, node.textLength));
    case Json::value_t::array: {
      Json array = Json::array();
      for (std::size_t i = index_ + 1; i < node.end; i = next(i)) array.push_back(Ref(tree_, i).toJson());
      return array;
    }
    case Json::value_t::object: {
      Json object = Json::object();
      // Assigning by name lets a repeated member overwrite the earlier one, in agreement with
      // find() and elements().
      forEachMember([&](std::string_view name, Ref member) { object[std::string(name)] = member.toJson(); });
      return object;
    }
    default:
      // Null comes here and becomes a Json null.
      return nullptr;
  }
}

}  // namespace lq::layout_tree
