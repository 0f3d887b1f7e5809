// The extension host: what the notification panel does for a widget. It reads
// the bundle description, creates the one controller with its layout, drives
// the lifecycle, answers for the panel, runs the main queue, and turns a
// person's gestures into events on the control model. Screen hosts and the
// headless host all drive the widget through this class.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/common/BundleInfo.h"
#include "hosts/common/StatusModel.h"
#include "platform/base/Date.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Layout.h"
#include "platform/ui/WidgetController.h"

namespace lq {

// The result of a gesture or of starting: empty error means it happened.
struct Outcome {
  std::string error;
  bool ok() const { return error.empty(); }
  static Outcome success() { return {}; }
  static Outcome failure(std::string message) { return {std::move(message)}; }
};

// Keys a person presses; each becomes a field editor command, or moves the
// focus along the key-view order when no field is being edited. Undo (Ctrl-Z)
// has one meaning in every host: in the field being edited it takes back the
// typing there; with no field being edited it takes the status line's offer
// (Undo a save, Restore a thrown-away entry). Redo (Ctrl-Shift-Z, Ctrl-Y)
// brings back what Undo took from the field. AsLastTime (Ctrl-L) takes the
// status line's As last time wherever the focus is, a field included.
enum class Key {
  Tab,
  ShiftTab,
  Return,
  Left,
  Right,
  Up,
  Down,
  Escape,
  Backspace,
  Delete,
  Home,
  End,
  Undo,
  Redo,
  AsLastTime
};
std::optional<Key> keyFromName(std::string_view name);  // "Tab", "Shift-Tab", "Return", "Ctrl-Z", ...
std::string_view commandForKey(Key key);

struct HostOptions {
  std::string bundleIdentifier;  // empty: the widget's identifier
  std::string controllerClass;   // empty: the bundle's principal class
  EdgeInsets proposedMargins{0, 16, 0, 16};
  // A host that stays up while the person works (the screen hosts): the store
  // checks the whole file for damage in the background, and damage it finds
  // is told on the status line. A one-shot run never waits for that check.
  bool resident = false;
};

class ExtensionHost {
 public:
  // Loads the bundle and the layout, connects them to a new controller,
  // calls viewDidLoad, asks for margins and a background update, and shows
  // the widget once (viewDidAppear). Answers nothing and sets `error` on failure.
  static std::unique_ptr<ExtensionHost> start(const HostOptions& options, const ClassRegistry& registry,
                                              std::string& error);
  ~ExtensionHost();

  WidgetController& controller() { return *controller_; }
  // The status line every host shows; it takes in the controller's reports.
  StatusModel& status() { return *status_; }
  const StatusModel& status() const { return *status_; }
  Layout& layout() { return *layout_; }
  Window& window() { return layout_->window(); }
  const BundleInfo& bundle() const { return bundle_; }

  // Lifecycle and panel questions.
  void show();  // viewDidAppear, then a layout pass
  EdgeInsets marginInsets() const { return margins_; }
  std::optional<WidgetUpdateResult> lastUpdateResult() const { return updateResult_; }
  void performUpdate();

  // The main queue: work queued so far, and everything until idle (private
  // queues included). Every gesture below ends with runPending and a layout pass.
  void runPending();
  bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // A person's gestures. Controls are named by their identifier (outlet name).
  // A gesture on a control that is hidden, disabled or of the wrong kind fails
  // without effect; so do keys, typing and pasting while the field being edited
  // is not shown. Clicks on buttons, check boxes, segments and pop-ups leave
  // the focus where it is. A gesture on any other control than the combo box
  // whose list is open closes that list first, as a click elsewhere does on the
  // desktop; keys, typing and pasting go to the field being edited and close
  // nothing.
  Outcome click(std::string_view name);
  Outcome focus(std::string_view name);
  Outcome type(std::string_view text);   // one insertion per character
  Outcome paste(std::string_view text);  // one insertion
  Outcome press(Key key);
  Outcome chooseSegment(std::string_view name, std::int64_t segment);
  Outcome choosePopUpItem(std::string_view name, std::string_view title);
  Outcome openList(std::string_view name);
  Outcome closeList(std::string_view name);
  Outcome chooseListEntry(std::string_view name, std::string_view entry);
  Outcome tapCandidate(std::int64_t index);  // NotFound dismisses the row
  Outcome pickDate(std::string_view name, Date date);
  // A date typed into the picker `name`, read by the one rule every host
  // applies (DateShortcut.h; `wholeDate` is the host's own reading of a whole
  // date, tried when no shortcut matches): the date it names is picked, or
  // the text is refused ("Not a date: 99"). A refusal stands until a date is
  // picked, the host drops the text, or the picker is hidden; while it stands
  // the status line says it and Done is refused (its button and Return).
  Outcome pickTypedDate(std::string_view name, std::string_view typed, std::optional<Date> wholeDate = std::nullopt);
  void dropTypedDate();
  bool typedDateRefused() const { return !typedDateRefusal_.empty(); }
  // The status line's Undo or Restore, when the line offers it.
  Outcome performStatusOffer(StatusModel::Offer offer);
  // The status line's As last time, when the line offers it.
  Outcome takeLastTimeOffer();

  // The observable state as one JSON document (see docs/script.md).
  std::string stateJSON(bool pretty = false) const;

 private:
  ExtensionHost() = default;
  template <class T>
  T* shownControl(std::string_view name, Outcome& outcome) const;
  // The field being edited, when a person can see it; else nothing, with the reason in `outcome`.
  TextField* editedShownField(Outcome& outcome) const;
  void closeListsOtherThan(const View* target);
  void settle();

  BundleInfo bundle_;
  std::unique_ptr<WidgetController> controller_;
  std::unique_ptr<StatusModel> status_;
  std::unique_ptr<Layout> layout_;
  EdgeInsets margins_;
  std::optional<WidgetUpdateResult> updateResult_;
  // Lives as long as the host: the store's report of damage, which comes from
  // another thread, reaches the status line only while it exists.
  std::shared_ptr<StatusModel*> damageListener_;
  // The refused typed date and its picker, while it stands.
  std::string typedDateRefusal_;
  std::string typedDatePicker_;
};

}  // namespace lq
