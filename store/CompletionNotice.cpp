// Implements the completion of a save: the success and problem reports, the
// save of the context a transaction was pushed into, the completion notice,
// and the bookkeeping that keeps every accepted entry until it is in the file.
#include <algorithm>

#include "controller/TodayViewController.h"
#include "corekit/LQDataCloudController.h"
#include "lq/Identifiers.h"
#include "platform/base/Dispatch.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "store/Outbox.h"
#include "store/SaveRoad.h"

namespace lq {

namespace {

void postCompletionNotice() {
  DistributedNotificationCenter::defaultCenter().postNotificationName_object_userInfo_deliverImmediately(
      CompletedTransactionNotificationName, WidgetBundleIdentifier, nullptr, true);
}

// The save of the main context for a success reported before any press made
// the road: announced only when it wrote.
void queueMainContextSave() {
  MainQueue::shared().async([] {
    std::shared_ptr<ObjectContext> context = LQDataCloudController::sharedManager().managedObjectContext();
    if (!context->hasChanges()) return;
    if (context->save().succeeded) return postCompletionNotice();
    context->rollback();
  });
}

}  // namespace

// ---- Reports to the controller -------------------------------------------------------

// The transaction controllers report to the road itself; these are for a
// core-kit controller that was given the controller as its delegate.

void TodayViewController::operationfinishedSuccessfully(const void* object) {
  // Any thread: only the shared road is touched here; the rest waits for the main queue.
  if (saveRoad) return saveRoad->operationfinishedSuccessfully(object);
  queueMainContextSave();
}

void TodayViewController::operation_finishedWithProblem(const void* object, const std::string& problem) {
  if (saveRoad) saveRoad->operation_finishedWithProblem(object, problem);
}

// ---- The road: owner and reports -------------------------------------------------------

std::shared_ptr<SaveRoad> SaveRoad::of(TodayViewController& controller) {
  if (!controller.saveRoad) {
    auto road = std::make_shared<SaveRoad>();
    road->controller_ = &controller;
    for (auto& [entry, file] : Outbox::claimLeftEntries()) road->toRestore_.push_back(Kept{std::move(entry), file});
    controller.saveRoad = road;
    controller.saveRoadDetach = std::shared_ptr<void>(nullptr, [road](void*) { road->detachController(); });
  }
  return controller.saveRoad;
}

void SaveRoad::detachController() {
  std::lock_guard lock(controllerMutex_);
  controller_ = nullptr;
}

void SaveRoad::operationfinishedSuccessfully(const void* object) {
  // Any thread: the entry is marked as pushed here; the save waits for the main queue.
  std::shared_ptr<ObjectContext> parent = reportSuccess(object);
  MainQueue::shared().async([road = shared_from_this(), parent] {
    road->completeSave(parent ? parent : LQDataCloudController::sharedManager().managedObjectContext());
  });
}

void SaveRoad::operation_finishedWithProblem(const void* object, const std::string& problem) {
  reportProblem(object, problem);
}

namespace {

// The store's account of a failed save in the words a person needs.
std::string reasonInWords(const std::string& problem) {
  auto says = [&](const char* word) { return problem.find(word) != std::string::npos; };
  if (says("damaged") || says("malformed") || says("not a database")) return "the store is damaged";
  if (says("replaced")) return "the store file was replaced";
  if (says("readonly") || says("read-only")) return "the store is read-only";
  if (says("full")) return "the disk is full";
  if (says("locked") || says("busy")) return "the store is busy";
  return problem.empty() ? std::string("the store refused it") : problem;
}

}  // namespace

void SaveRoad::tellNotSaved(const std::string& problem) {
  std::string text =
      "Not saved: " + reasonInWords(problem) + "; your entry is kept and comes back when you open the form";
  MainQueue::shared().async([road = shared_from_this(), text = std::move(text)] {
    std::lock_guard lock(road->controllerMutex_);
    if (road->controller_ != nullptr) road->controller_->reportStatus(WidgetStatus{WidgetStatus::Kind::NotSaved, text});
  });
}

// ---- The road: entries -------------------------------------------------------------------

void SaveRoad::accept(AcceptedForm snapshot, std::shared_ptr<ObjectContext> parent, const void* reporter) {
  // Durable before the form collapses: the store may refuse it, or the process end first.
  std::filesystem::path kept = Outbox::keep(snapshot).value_or(std::filesystem::path());
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{std::move(snapshot), std::move(parent), reporter, State::Queued, std::move(kept)});
}

std::shared_ptr<ObjectContext> SaveRoad::reportSuccess(const void* reporter) {
  std::lock_guard lock(mutex_);
  // Only queued entries: a later controller may reuse an earlier one's address.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.reporter == reporter && e.state == State::Queued; });
  if (it == entries_.end()) return nullptr;
  it->state = State::Pushed;
  return it->parent;
}

void SaveRoad::reportProblem(const void* reporter, const std::string& problem) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.reporter == reporter && e.state == State::Queued; });
    if (it == entries_.end()) return;
    toRestore_.push_back(Kept{std::move(it->snapshot), std::move(it->kept)});
    entries_.erase(it);
  }
  tellNotSaved(problem);
}

std::optional<AcceptedForm> SaveRoad::takeEntryToRestore() {
  std::lock_guard lock(mutex_);
  if (toRestore_.empty()) return std::nullopt;
  Kept entry = std::move(toRestore_.front());
  toRestore_.pop_front();
  // The form shows it now; a later press keeps it again.
  Outbox::forget(entry.kept);
  return std::move(entry.snapshot);
}

std::size_t SaveRoad::entriesToRestore() const {
  std::lock_guard lock(mutex_);
  return toRestore_.size();
}

std::size_t SaveRoad::entriesUnsettled() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// ---- The road: saving ------------------------------------------------------------------

bool SaveRoad::saveAndSettle(const std::shared_ptr<ObjectContext>& context) {
  bool wrote = false;
  bool failed = false;
  if (context->hasChanges()) {
    SaveResult result = context->save();
    if (result.succeeded) {
      wrote = true;
    } else {
      // Nothing half-made may stay behind to be written by a later save.
      context->rollback();
      failed = true;
      tellNotSaved(result.problem);
    }
  }
  // A context without changes holds no pushed records any more: an earlier save wrote them.
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](Entry& e) {
    if (e.state != State::Pushed || e.parent != context) return false;
    if (failed)
      toRestore_.push_back(Kept{std::move(e.snapshot), std::move(e.kept)});
    else
      Outbox::forget(e.kept);
    return true;
  });
  return wrote;
}

void SaveRoad::completeSave(const std::shared_ptr<ObjectContext>& parent) {
  std::lock_guard push(pushMutex);
  bool wrote = saveAndSettle(parent);
  // Opening the form may have replaced the main context since the press; the
  // current one is saved too when it holds changes, as the press's own would be.
  std::shared_ptr<ObjectContext> current = LQDataCloudController::sharedManager().managedObjectContext();
  if (current != parent && current->hasChanges()) wrote = saveAndSettle(current) || wrote;
  if (wrote) postCompletionNotice();
}

}  // namespace lq
