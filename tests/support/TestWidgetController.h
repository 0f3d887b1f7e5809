// A small stand-in for the widget's controller: it takes every outlet of the
// widget's layout, answers every action of the widget's own table
// (widgetActions) and every delegate call with the simplest
// sound behaviour, and records each call, so that tests can exercise the
// hosts, the layout loader and scripts apart from the widget's own logic.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/Buttons.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WidgetController.h"

namespace lq {

// The outlets of the widget's layout, by name.
const std::vector<std::string>& widgetControlOutletNames();
const std::vector<std::string>& widgetConstraintOutletNames();

class TestWidgetController : public WidgetController {
 public:
  TestWidgetController();
  std::string className() const override { return "TestWidgetController"; }

  // Lifecycle and panel.
  void viewDidLoad() override;
  void viewDidAppear() override;
  EdgeInsets widgetMarginInsetsForProposedMarginInsets(EdgeInsets proposed) override;
  void widgetPerformUpdateWithCompletionHandler(std::function<void(WidgetUpdateResult)> completionHandler) override;

  // Actions: every one of the widget's is declared and recorded; these do more.
  void showNewTransactionForm(Control* sender);
  void hide(Control* sender);
  void done(Control* sender);
  void transactionTypeChanged(Control* sender);
  void transactionParameterChanged(Control* sender);

  // Text field and combo box delegate.
  void controlTextDidChange(const Notification& notification) override;
  bool control_textShouldEndEditing(Control* control, FieldEditor* editor) override;
  bool control_textView_doCommandBySelector(Control* control, FieldEditor* editor, std::string_view command) override;
  void comboBoxSelectionDidChange(const Notification& notification) override;
  void comboBoxWillPopUp(const Notification& notification) override;
  void comboBoxWillDismiss(const Notification& notification) override;

  void describeState(StateMap& state) const override;

  // Test controls.
  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  void setRefusesEndEditing(bool refuses) { refusesEndEditing_ = refuses; }
  void setHandledCommands(std::vector<std::string> commands) { handledCommands_ = std::move(commands); }
  Object* outlet(const std::string& name) const;

 private:
  void collapse();
  void record(std::string call) { calls_.push_back(std::move(call)); }

  std::map<std::string, Object*> outlets_;
  std::vector<std::string> calls_;
  std::map<std::int64_t, std::string> valuesByTag_;
  std::uint64_t viewMode_ = 0;
  std::int64_t doneCount_ = 0;
  bool refusesEndEditing_ = false;
  std::vector<std::string> handledCommands_;
};

}  // namespace lq
