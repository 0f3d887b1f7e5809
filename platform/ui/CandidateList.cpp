// Candidate lists: positions into a shared list of names.
#include "platform/ui/CandidateList.h"

#include <algorithm>

namespace lq {

// The size is read from list_, as names has been moved from; this relies on list_ being declared
// before positions_.
CandidateList::CandidateList(std::vector<std::string> names)
    : list_(std::make_shared<const std::vector<std::string>>(std::move(names))), positions_(list_->size()) {
  for (std::size_t i = 0; i < positions_.size(); ++i) positions_[i] = static_cast<std::uint32_t>(i);
}

CandidateList::CandidateList(std::shared_ptr<const std::vector<std::string>> list, std::vector<std::uint32_t> positions)
    : list_(std::move(list)), positions_(std::move(positions)) {}

bool operator==(const CandidateList& a, const CandidateList& b) {
  if (a.size() != b.size()) return false;
  // Spares reading the texts. Differing positions prove nothing: over {"a", "a"}, positions {0}
  // and {1} still compare equal below.
  if (a.list_ == b.list_ && a.positions_ == b.positions_) return true;
  return std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const CandidateList& a, const std::vector<std::string>& b) {
  // Sizes go first because std::equal reads as many elements of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace lq
