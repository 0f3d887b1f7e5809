// The touch bar model: a bar with default item identifiers and a delegate
// that makes its items, and the candidate list item a host may render (its
// candidates are a CandidateList).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CandidateList.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Object.h"

namespace lq {

class CandidateListTouchBarItem;
class TouchBar;

// Stands for the items of the other responders in the chain; never asked of a delegate.
inline constexpr const char* TouchBarItemIdentifierOtherItemsProxy = "TouchBarItemIdentifierOtherItemsProxy";

class TouchBarItem : public Object {
 public:
  explicit TouchBarItem(std::string identifier) { setIdentifier(std::move(identifier)); }
  std::string className() const override { return "TouchBarItem"; }
};

class TouchBarDelegate {
 public:
  virtual ~TouchBarDelegate() = default;
  virtual std::shared_ptr<TouchBarItem> touchBar_makeItemForIdentifier(TouchBar& touchBar,
                                                                       const std::string& identifier) = 0;
};

class TouchBar : public Object {
 public:
  std::string className() const override { return "TouchBar"; }

  const std::vector<std::string>& defaultItemIdentifiers() const { return identifiers_; }
  void setDefaultItemIdentifiers(std::vector<std::string> identifiers) { identifiers_ = std::move(identifiers); }
  TouchBarDelegate* delegate() const { return delegate_; }
  void setDelegate(TouchBarDelegate* delegate) { delegate_ = delegate; }

  // The item for `identifier`, asked of the delegate once and kept.
  TouchBarItem* itemForIdentifier(const std::string& identifier);
  // Asks for every default item (the proxy excepted), as showing the bar does.
  void makeDefaultItems();
  std::vector<TouchBarItem*> items() const;

 private:
  std::vector<std::string> identifiers_;
  TouchBarDelegate* delegate_ = nullptr;
  std::vector<std::shared_ptr<TouchBarItem>> items_;
};

class CandidateListTouchBarItemDelegate {
 public:
  virtual ~CandidateListTouchBarItemDelegate() = default;
  // `index` is NotFound when the selection ended without a choice.
  virtual void candidateListTouchBarItem_endSelectingCandidateAtIndex(CandidateListTouchBarItem* item,
                                                                      std::int64_t index) = 0;
};

class CandidateListTouchBarItem : public TouchBarItem {
 public:
  using TouchBarItem::TouchBarItem;
  std::string className() const override { return "CandidateListTouchBarItem"; }

  const CandidateList& candidates() const { return candidates_; }
  TextRange selectedRange() const { return selectedRange_; }
  const std::optional<std::string>& originalString() const { return string_; }
  void setCandidates_forSelectedRange_inString(CandidateList candidates, TextRange range,
                                               std::optional<std::string> string);

  bool allowsTextInputContextCandidates() const { return allowsTextInputContextCandidates_; }
  void setAllowsTextInputContextCandidates(bool allows) { allowsTextInputContextCandidates_ = allows; }
  bool isCollapsed() const { return collapsed_; }
  void setCollapsed(bool collapsed) { collapsed_ = collapsed; }
  bool allowsCollapsing() const { return allowsCollapsing_; }
  void setAllowsCollapsing(bool allows) { allowsCollapsing_ = allows; }

  CandidateListTouchBarItemDelegate* delegate() const { return delegate_; }
  void setDelegate(CandidateListTouchBarItemDelegate* delegate) { delegate_ = delegate; }

  // A person taps the candidate at `index`, or dismisses the row (NotFound).
  // An index that is neither a candidate nor NotFound is ignored and answers false.
  bool performSelectCandidateAtIndex(std::int64_t index);

 private:
  CandidateList candidates_;
  TextRange selectedRange_;
  std::optional<std::string> string_;
  bool allowsTextInputContextCandidates_ = true;
  bool collapsed_ = false;
  bool allowsCollapsing_ = true;
  CandidateListTouchBarItemDelegate* delegate_ = nullptr;
};

}  // namespace lq
