// Touch bars and the candidate list item.
#include "platform/ui/TouchBar.h"

#include <algorithm>

namespace lq {

// Makes touch bar items on demand and carries a person's choice of candidate back to a delegate.
// An item is kept under the identifier it carries, so the delegate must return one bearing the
// requested identifier if it is to be asked only once; a null answer is not remembered. Candidates
// are held as positions in a shared list, and a choice comes back as an index into those
// positions.
TouchBarItem* TouchBar::itemForIdentifier(const std::string& identifier) {
  for (const auto& item : items_) {
    if (item->identifier() == identifier) return item.get();
  }
  if (delegate_ == nullptr || identifier == TouchBarItemIdentifierOtherItemsProxy) return nullptr;
  std::shared_ptr<TouchBarItem> item = delegate_->touchBar_makeItemForIdentifier(*this, identifier);
  if (!item) return nullptr;
  items_.push_back(item);
  return item.get();
}

void TouchBar::makeDefaultItems() {
  for (const auto& identifier : identifiers_) itemForIdentifier(identifier);
}

// The order follows identifiers_, not the order of making; identifiers without an item are
// skipped.
std::vector<TouchBarItem*> TouchBar::items() const {
  std::vector<TouchBarItem*> result;
  for (const auto& identifier : identifiers_) {
    for (const auto& item : items_) {
      if (item->identifier() == identifier) result.push_back(item.get());
    }
  }
  return result;
}

CandidateList::CandidateList(std::vector<std::string> names)
    : list_(std::make_shared<const std::vector<std::string>>(std::move(names))), positions_(list_->size()) {
  // Each name gets its own position, so three names give 0, 1, 2.
  for (std::size_t i = 0; i < positions_.size(); ++i) positions_[i] = static_cast<std::uint32_t>(i);
}

CandidateList::CandidateList(std::shared_ptr<const std::vector<std::string>> list, std::vector<std::uint32_t> positions)
    : list_(std::move(list)), positions_(std::move(positions)) {}

bool operator==(const CandidateList& a, const CandidateList& b) {
  // This must come first, because std::equal below reads as many entries from `b` as `a` has.
  if (a.size() != b.size()) return false;
  // Sharing the list and the positions settles equality without comparing texts.
  if (a.list_ == b.list_ && a.positions_ == b.positions_) return true;
  return std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const CandidateList& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void CandidateListTouchBarItem::setCandidates_forSelectedRange_inString(CandidateList candidates, TextRange range,
                                                                        std::optional<std::string> string) {
  candidates_ = std::move(candidates);
  selectedRange_ = range;
  string_ = std::move(string);
  didChange("candidates");
}

bool CandidateListTouchBarItem::performSelectCandidateAtIndex(std::int64_t index) {
  // With three candidates, 0 to 2 and NotFound pass and 3 is refused.
  bool valid = index == NotFound || (index >= 0 && index < static_cast<std::int64_t>(candidates_.size()));
  if (!valid) return false;
  if (delegate_ != nullptr) delegate_->candidateListTouchBarItem_endSelectingCandidateAtIndex(this, index);
  return true;
}

}  // namespace lq
