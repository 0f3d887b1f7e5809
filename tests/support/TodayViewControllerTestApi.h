// Test-only access to TodayViewController's private state and outlets.
#pragma once

#include "widget/controller/TodayViewController.h"

namespace lq {

class TodayViewControllerTestApi {
 public:
  explicit TodayViewControllerTestApi(TodayViewController& controller) : c_(controller) {}

  // Form values
  std::string& sourceAmountValue() { return c_.form.sourceAmountValue; }
  std::string& destinationAmountValue() { return c_.form.destinationAmountValue; }
  std::string& descriptionValue() { return c_.form.descriptionValue; }
  std::string& categoryValue() { return c_.form.categoryValue; }
  std::string& payeeValue() { return c_.form.payeeValue; }
  std::string& tagValue() { return c_.form.tagValue; }

  // Other transaction fields
  Date& transaction_date() { return c_.form.transaction_date; }
  // The optional keeps absent notes distinct from notes that are an empty string.
  std::optional<std::string>& transaction_notes() { return c_.form.transaction_notes; }
  bool& pendingTransaction() { return c_.form.pendingTransaction; }

  // Account state (the caches as they are, without loading)
  std::shared_ptr<ManagedObject>& sourceAccountCache() { return c_._sourceAccountObject; }
  // The reference exposes the controller's own pointer, so a test can see it empty or replace it.
  std::shared_ptr<ManagedObject>& destinationAccountCache() { return c_._destinationAccountObject; }

  // Other state
  bool& oneOfPopUpsExpanded() { return c_.oneOfPopUpsExpanded; }
  bool runningOldVersion() const { return c_.runningOldVersion; }
  LQCategoryController* categoryController() { return c_.categoryController.get(); }
  LQMetadataController* metadataController() { return c_.metadataController.get(); }
  std::shared_ptr<SaveRoad>& saveRoad() { return c_.saveRoad; }
  std::int64_t selectedType() const { return c_.selectedType(); }
  // Suggestion lists read from the store and sorted (a kept list is not counted).
  std::uint64_t suggestionListsRead() const { return c_.suggestionListsRead; }
  // Fills of the account pop-ups from the store (a kept fill is not counted).
  std::uint64_t accountPopUpsFilled() const { return c_.accountPopUpsFilled; }

  // Outlets the tests reach directly
  LQAddViewMacWidget* mainView() { return c_.mainView; }
  SegmentedControl* segmentControl() { return c_.segmentControl; }
  PopUpButton* singleAccountPopUpButton() { return c_.singleAccountPopUpButton; }
  PopUpButton* fromAccountPopUpButton() { return c_.fromAccountPopUpButton; }
  PopUpButton* toAccountPopUpButton() { return c_.toAccountPopUpButton; }
  Button* doneButton() { return c_.doneButton; }
  LayoutConstraint* dateNotesViewHeightConstraint() { return c_.dateNotesViewHeightConstraint; }

 private:
  TodayViewController& c_;
};

}  // namespace lq
