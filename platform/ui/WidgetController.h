// The widget's controller as its host sees it: a view controller that answers
// the notification panel's questions, delegates for the form's text fields
// and combo boxes, and a channel for what the widget tells the person outside
// its view. Its actions are its own, declared by name as its outlets are.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Delegates.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace lq {

enum class WidgetUpdateResult : int { NewData = 0, NoData = 1, Failed = 2 };

// What the notification panel asks a widget.
class WidgetProviding {
 public:
  virtual ~WidgetProviding() = default;
  // The insets the widget wants, given the panel's proposal.
  virtual EdgeInsets widgetMarginInsetsForProposedMarginInsets(EdgeInsets proposed) = 0;
  // The widget calls `completionHandler` once, when its update is done.
  virtual void widgetPerformUpdateWithCompletionHandler(std::function<void(WidgetUpdateResult)> completionHandler) = 0;
};

// What the widget tells the person outside its form, in the host's own
// chrome (a status line, standard error in a script): a save that did not
// reach the store, and why.
struct WidgetStatus {
  enum class Kind { NotSaved };
  Kind kind = Kind::NotSaved;
  std::string text;
};

class WidgetController : public ViewController, public ComboBoxDelegate, public WidgetProviding {
 public:
  // The host's receiver of status reports; reports made without one are dropped.
  // Both are called on the main thread.
  void setStatusHandler(std::function<void(const WidgetStatus&)> handler) { statusHandler_ = std::move(handler); }
  void reportStatus(const WidgetStatus& status) const {
    if (statusHandler_) statusHandler_(status);
  }

 private:
  std::function<void(const WidgetStatus&)> statusHandler_;
};

}  // namespace lq
