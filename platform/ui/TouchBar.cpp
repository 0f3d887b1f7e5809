// Touch bars and the candidate list item.
#include "platform/ui/TouchBar.h"

namespace lq {

// Searches the kept items first, so a made item keeps its address and the delegate is not asked
// for it again. The returned pointer is borrowed; the bar shares ownership.
TouchBarItem* TouchBar::itemForIdentifier(const std::string& identifier) {
  for (const auto& item : items_) {
    if (item->identifier() == identifier) return item.get();
  }
  if (delegate_ == nullptr || identifier == TouchBarItemIdentifierOtherItemsProxy) return nullptr;
  std::shared_ptr<TouchBarItem> item = delegate_->touchBar_makeItemForIdentifier(*this, identifier);
  // A refusal is not remembered: the next request for this identifier asks the delegate again.
  if (!item) return nullptr;
  items_.push_back(item);
  return item.get();
}

void TouchBar::makeDefaultItems() {
  for (const auto& identifier : identifiers_) itemForIdentifier(identifier);
}

// Follows the order of the default identifiers, not the order of making; identifiers without a
// kept item are skipped.
std::vector<TouchBarItem*> TouchBar::items() const {
  std::vector<TouchBarItem*> result;
  for (const auto& identifier : identifiers_) {
    for (const auto& item : items_) {
      if (item->identifier() == identifier) result.push_back(item.get());
    }
  }
  return result;
}

void CandidateListTouchBarItem::setCandidates_forSelectedRange_inString(CandidateList candidates, TextRange range,
                                                                        std::optional<std::string> string) {
  candidates_ = std::move(candidates);
  selectedRange_ = range;
  string_ = std::move(string);
  didChange("candidates");
}

bool CandidateListTouchBarItem::performSelectCandidateAtIndex(std::int64_t index) {
  // With three candidates, 0 to 2 and NotFound pass, while 3 answers false.
  bool valid = index == NotFound || (index >= 0 && index < static_cast<std::int64_t>(candidates_.size()));
  if (!valid) return false;
  if (delegate_ != nullptr) delegate_->candidateListTouchBarItem_endSelectingCandidateAtIndex(this, index);
  return true;
}

}  // namespace lq
