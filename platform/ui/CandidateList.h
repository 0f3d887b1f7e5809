// The candidates a suggestion box offers: positions in a list it shares, so
// that offering thousands of entries copies none of their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace lq {

// Candidates as positions in a list shared with the box that offers them, so
// that a refresh finding thousands of entries copies none of their texts.
class CandidateList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    const_iterator() = default;
    const_iterator(const CandidateList* list, std::size_t index) : list_(list), index_(index) {}
    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    const CandidateList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string;

  CandidateList() = default;
  // Every one of `names`, in their order, in a list of its own.
  CandidateList(std::vector<std::string> names);  // implicit: hosts and tests hand over plain lists
  // The entries of `list` at `positions`, in that order; each position lies in the list.
  CandidateList(std::shared_ptr<const std::vector<std::string>> list, std::vector<std::uint32_t> positions);

  std::size_t size() const { return positions_.size(); }
  bool empty() const { return positions_.empty(); }
  const std::string& operator[](std::size_t index) const { return (*list_)[positions_[index]]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  std::vector<std::string> toVector() const { return {begin(), end()}; }

  // Equal when the texts are, wherever they are held.
  friend bool operator==(const CandidateList& a, const CandidateList& b);
  friend bool operator==(const CandidateList& a, const std::vector<std::string>& b);

 private:
  std::shared_ptr<const std::vector<std::string>> list_;
  std::vector<std::uint32_t> positions_;
};

}  // namespace lq
