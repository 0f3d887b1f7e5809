#include "hosts/common/StatusModel.h"

#include "hosts/common/HostText.h"

namespace lq {

StatusModel::StatusModel(WidgetController& controller) : controller_(controller) {
  controller_.setStatusHandler([this](const WidgetStatus& status) { receive(status); });
}

StatusModel::~StatusModel() { controller_.setStatusHandler(nullptr); }

void StatusModel::receive(const WidgetStatus& status) {
  using Kind = WidgetStatus::Kind;
  switch (status.kind) {
    case Kind::DoneUnavailable:
      hint_ = status.text;
      hintIsNewer_ = true;
      break;
    case Kind::DoneAvailable:
      hint_.clear();
      break;
    case Kind::LastTimeOffered:
      lastTime_ = status.text;
      lastTimeIsNewer_ = true;
      break;
    case Kind::LastTimeWithdrawn:
      lastTime_.clear();
      break;
    case Kind::FormOpened:
      // A thrown-away entry is offered until the form opens again; an entry
      // not saved comes back in the opening form, which answers that report.
      if (offer_ == Offer::Restore || (outcome_ && outcome_->kind == Kind::NotSaved)) {
        outcome_.reset();
        offer_ = Offer::None;
      }
      hint_.clear();
      lastTime_.clear();
      break;
    default:
      // Every outcome replaces the one before, and what it offered.
      outcome_ = status;
      hintIsNewer_ = false;
      lastTimeIsNewer_ = false;
      offer_ = Offer::None;
      if (status.kind == Kind::Saved) {
        condition_.reset();  // the store took a write: whatever stood in the way is gone
        offer_ = Offer::Undo;
        offerEnds_ = now() + UndoWindow;
      } else if (status.kind == Kind::Discarded) {
        offer_ = Offer::Restore;
      }
      break;
  }
  if (listener_) listener_(status);
}

StatusModel::Line StatusModel::line() const {
  Line line;
  Offer offer = offer_;
  if (offer == Offer::Undo && now() >= offerEnds_) offer = Offer::None;
  if (!inputRefusal_.empty()) {
    line.text = inputRefusal_;
    line.kind = WidgetStatus::Kind::DoneUnavailable;
  } else if (condition_ && !outcome_) {
    // An outcome after the condition (the refusal it caused) is the newer word.
    line.text = condition_->text;
    line.kind = condition_->kind;
  } else if (!lastTime_.empty() && (lastTimeIsNewer_ || !outcome_)) {
    // Made for the name just committed: newer than the form's reason.
    line.text = lastTime_;
    line.kind = WidgetStatus::Kind::LastTimeOffered;
  } else if (!hint_.empty() && (hintIsNewer_ || !outcome_)) {
    // The newer word wins: a new form's reason over the save before it, an
    // undo's result (or a save that lands after the opening) over the reason.
    line.text = hint_;
    line.kind = WidgetStatus::Kind::DoneUnavailable;
  } else if (outcome_) {
    line.text = outcome_->text;
    line.kind = outcome_->kind;
  }
  line.offer = offer;
  if (!lastTime_.empty()) {
    line.lastTime = true;
    line.lastTimeLabel = hostText("As last time");
  }
  if (offer == Offer::Undo) {
    line.offerLabel = hostText("Undo");
    line.offerLeft = std::chrono::duration_cast<std::chrono::milliseconds>(offerEnds_ - now());
  } else if (offer == Offer::Restore) {
    line.offerLabel = hostText("Restore");
  }
  return line;
}

void StatusModel::holdCondition(const WidgetStatus& status) {
  condition_ = status;
  outcome_.reset();
  offer_ = Offer::None;
  if (listener_) listener_(status);
}

bool StatusModel::performOffer() {
  Offer offer = line().offer;
  if (offer == Offer::None) return false;
  // Once only: the result replaces the line; a restored entry is back in the form, so nothing is left to say of it.
  offer_ = Offer::None;
  if (offer == Offer::Restore) outcome_.reset();
  return offer == Offer::Undo ? controller_.undoLastSave() : controller_.restoreDiscardedEntry();
}

bool StatusModel::takeLastTime() {
  if (lastTime_.empty()) return false;
  return controller_.takeLastTimeOffer();
}

std::optional<StatusModel::Clock::time_point> StatusModel::nextChange() const {
  if (offer_ != Offer::Undo || now() >= offerEnds_) return std::nullopt;
  return offerEnds_ - skew_;
}

const char* StatusModel::offerName(Offer offer) {
  switch (offer) {
    case Offer::Undo:
      return "undo";
    case Offer::Restore:
      return "restore";
    case Offer::None:
      break;
  }
  return nullptr;
}

const char* StatusModel::kindName(WidgetStatus::Kind kind) {
  using Kind = WidgetStatus::Kind;
  switch (kind) {
    case Kind::NotSaved:
      return "notSaved";
    case Kind::Saved:
      return "saved";
    case Kind::Undone:
      return "undone";
    case Kind::NotUndone:
      return "notUndone";
    case Kind::Discarded:
      return "discarded";
    case Kind::DoneUnavailable:
      return "doneUnavailable";
    case Kind::DoneAvailable:
      return "doneAvailable";
    case Kind::FormOpened:
      return "formOpened";
    case Kind::NotKept:
      return "notKept";
    case Kind::LastTimeOffered:
      return "lastTime";
    case Kind::LastTimeWithdrawn:
      return "lastTimeWithdrawn";
  }
  return "";
}

}  // namespace lq
