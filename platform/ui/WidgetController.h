// The widget's controller as its host sees it: a view controller that answers
// the notification panel's questions, delegates for the form's text fields
// and combo boxes, and a channel for what the widget tells the person outside
// its view. Its actions are its own, declared by name as its outlets are.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// chrome (a status line, standard error in a script). Each report is one of:
// - an outcome, which stays until the next one: a save the store confirmed
//   (Undo is offered), one that did not reach it, an undo done or refused, an
//   entry thrown away by Cancel (Restore is offered until the form opens), an
//   accepted entry that could not be kept on disk;
// - a hint about the open form: why Done is disabled, or that it no longer is;
// - the form opening, after which a thrown-away entry is no longer offered;
// - an offer of the open form's own: the last transaction of the name just
//   committed, to fill the empty fields from (As last time), and its end.
struct WidgetStatus {
  enum class Kind {
    NotSaved,
    Saved,
    Undone,
    NotUndone,
    Discarded,
    DoneUnavailable,
    DoneAvailable,
    FormOpened,
    NotKept,            // an accepted entry could not be kept on disk: the form stays open with it
    LastTimeOffered,    // "As last time: …", until it is taken or withdrawn
    LastTimeWithdrawn,  // no text: the offer no longer stands
  };
  Kind kind = Kind::NotSaved;
  std::string text;
};

// A text a host shows beside one of the form's controls, in its own chrome:
// the currency of the chosen account beside the amount typed in it.
struct ControlAnnotation {
  std::string controlName;  // the control's identifier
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

  // What the person can ask after a report, on the main thread. Each answers
  // false when there is nothing to do; its result comes as a report.
  // Takes back the last save the store confirmed.
  virtual bool undoLastSave() { return false; }
  // Opens the form with the entry Cancel threw away, as it was.
  virtual bool restoreDiscardedEntry() { return false; }
  // Fills the open form's empty fields as the last transaction offered was.
  virtual bool takeLastTimeOffer() { return false; }

  // The last save the store confirmed, as a text that another process of
  // the same person hands to adoptSaveToUndo to take it back there; "" when
  // there is none.
  virtual std::string saveToUndo() const { return {}; }
  // Makes a text of saveToUndo the save undoLastSave takes back, with every
  // check it makes; false when the text is no such save.
  virtual bool adoptSaveToUndo(std::string_view /*saved*/) { return false; }

  // The texts to show beside the form's controls as it is now.
  virtual std::vector<ControlAnnotation> controlAnnotations() const { return {}; }

 private:
  std::function<void(const WidgetStatus&)> statusHandler_;
};

}  // namespace lq
