// What every host's status line shows, beside the form: the widget's last
// outcome with what the person can do about it for a while (Undo a save for
// ten seconds, Restore an entry Cancel threw away until the form opens), or,
// while the form is open and Done is disabled, why.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/WidgetController.h"

namespace lq {

class StatusModel {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a confirmed save can be taken back (or until the next save).
  static constexpr std::chrono::seconds UndoWindow{10};

  enum class Offer { None, Undo, Restore };

  struct Line {
    std::string text;  // "" when there is nothing to say
    // The kind of report the text comes from; DoneUnavailable for a hint.
    std::optional<WidgetStatus::Kind> kind;
    Offer offer = Offer::None;
    std::string offerLabel;                              // "Undo", "Restore", in the person's language
    std::optional<std::chrono::milliseconds> offerLeft;  // Undo's time left
    // The open form's own offer (As last time), taken by its own key
    // wherever the focus is, beside Undo or Restore; its text is the line's
    // while it is the newest word.
    bool lastTime = false;
    std::string lastTimeLabel;  // "As last time", in the person's language
  };

  // Receives the controller's reports from now on.
  explicit StatusModel(WidgetController& controller);
  ~StatusModel();
  StatusModel(const StatusModel&) = delete;
  StatusModel& operator=(const StatusModel&) = delete;

  // The line as it stands now; an offer whose time ran out is gone.
  Line line() const;

  // Performs the offer the line shows; false, doing nothing, when it shows none.
  // The result comes later, as a report.
  bool performOffer();
  // Fills the form as the last time the line offers; false, doing nothing, when it offers none.
  bool takeLastTime();

  // When the line changes next without a report (Undo running out), for a
  // host that redraws then.
  std::optional<Clock::time_point> nextChange() const;

  // Called after each report the line took in (main thread).
  void setListener(std::function<void(const WidgetStatus&)> listener) { listener_ = std::move(listener); }

  // What a host refused of a person's input that Done cannot go past (a typed
  // date that names no day), shown before anything else while it stands; ""
  // when nothing stands.
  void setInputRefusal(std::string text) { inputRefusal_ = std::move(text); }
  const std::string& inputRefusal() const { return inputRefusal_; }

  // A condition of the store that stands until a save succeeds again (damage
  // the background check found): it takes the place of the outcome before it
  // and of the hints, and is shown again at each opening, so that nobody types
  // an entry without knowing the store will refuse it. The listener hears it.
  void holdCondition(const WidgetStatus& status);

  // Lets the offers' time run on by `elapsed`, as if it had passed (scripts).
  void advance(std::chrono::milliseconds elapsed) { skew_ += elapsed; }

  static const char* offerName(Offer offer);             // "undo", "restore", or nullptr
  static const char* kindName(WidgetStatus::Kind kind);  // "saved", "notSaved", ...

 private:
  void receive(const WidgetStatus& status);
  Clock::time_point now() const { return Clock::now() + skew_; }

  WidgetController& controller_;
  std::optional<WidgetStatus> outcome_;
  std::optional<WidgetStatus> condition_;  // see holdCondition
  Offer offer_ = Offer::None;
  Clock::time_point offerEnds_{};
  std::string hint_;              // why Done is disabled, while the form is open
  bool hintIsNewer_ = false;      // told after the outcome, which it then stands in front of
  std::string lastTime_;          // the standing "As last time: …", or ""
  bool lastTimeIsNewer_ = false;  // told after the outcome
  std::string inputRefusal_;
  std::chrono::milliseconds skew_{0};
  std::function<void(const WidgetStatus&)> listener_;
};

}  // namespace lq
