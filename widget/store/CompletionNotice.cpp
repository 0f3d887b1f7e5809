// Implements the completion of a save: the success and problem reports, the
// save of the context a transaction was pushed into, the completion notice,
// and the bookkeeping that keeps every accepted entry until it is in the file.
#include <algorithm>
#include <cassert>
#include <string>
#include <utility>
#include <vector>

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "lq/Identifiers.h"
#include "platform/base/Dispatch.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "platform/text/Numbers.h"
#include "widget/controller/TodayViewController.h"
#include "widget/presentation/Localized.h"
#include "widget/store/Outbox.h"
#include "widget/store/SaveRoad.h"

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
    Outbox::LeftEntries left = Outbox::claimLeftEntries();
    for (Outbox::LeftEntry& entry : left.entries)
      road->toRestore_.push_back(Kept{std::move(entry.entry), std::move(entry.transaction), std::move(entry.file)});
    controller.saveRoad = road;
    controller.saveRoadDetach = std::shared_ptr<void>(nullptr, [road](void*) { road->detachController(); });
    // Said once: a file set aside is never looked at again. Queued, so that
    // the opening that made the road has said its own first.
    std::vector<std::string> texts;
    for (const std::filesystem::path& aside : left.setAside)
      texts.push_back(LQLocalizedString("A kept entry could not be read; it was set aside as %1", aside.string()));
    if (!left.problem.empty())
      texts.push_back(LQLocalizedString("Kept entries could not be looked through: %1", left.problem));
    for (std::string& text : texts) {
      MainQueue::shared().async([road, text = std::move(text)] {
        road->tell(WidgetStatus{WidgetStatus::Kind::NotSaved, text});
      });
    }
  }
  return controller.saveRoad;
}

void SaveRoad::detachController() {
  assert(MainQueue::shared().isMainThread());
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
  // A create's problems are its settings and records: the text says it all.
  reportProblem(object, SaveResult{false, problem, SaveProblem::Other});
}

namespace {

// Why a save failed, in the words a person needs: chosen by the kind of
// failure, never read out of the text, which stays for what has no kind.
std::string reasonInWords(const SaveResult& failure) {
  switch (failure.kind) {
    case SaveProblem::Damaged:
      return LQLocalizedString("the store is damaged");
    case SaveProblem::Replaced:
      return LQLocalizedString("the store file was replaced");
    case SaveProblem::ReadOnly:
      return LQLocalizedString("the store is read-only");
    case SaveProblem::Full:
      return LQLocalizedString("the disk is full");
    case SaveProblem::Busy:
      return LQLocalizedString("the store is busy");
    case SaveProblem::Changed:
      return LQLocalizedString("it was changed in the main application since");
    case SaveProblem::Gone:
      return LQLocalizedString("it was already deleted");
    case SaveProblem::SchemaChanged:
      return LQLocalizedString("the store now has a format this widget does not write");
    case SaveProblem::Unconfirmed:
      return LQLocalizedString("the disk did not confirm the write");
    case SaveProblem::None:
    case SaveProblem::Unusable:
    case SaveProblem::Other:
      break;
  }
  return failure.problem.empty() ? LQLocalizedString("the store refused it") : failure.problem;
}

struct AccountFacts {
  std::string name;
  std::string currencyCode;
};

AccountFacts accountFacts(ObjectContext& context, const RecordValue& id) {
  AccountFacts facts;
  const auto* account = std::get_if<ObjectID>(&id);
  if (account == nullptr) return facts;
  auto record = context.existingObjectWithID(*account);
  if (!record) return facts;
  facts.name = record->stringValueForKey(LQAttribute::name).value_or("");
  if (auto currency = record->objectForKey(LQAttribute::currency))
    facts.currencyCode = currency->stringValueForKey(LQAttribute::code).value_or("");
  return facts;
}

// The saved entry as a person recognises it: the amounts as saved, in the
// accounts' currencies, with its first name and its account(s).
std::string summaryOf(const AcceptedForm& accepted, const LQCreatedTransaction& creation) {
  namespace A = LQAttribute;
  ObjectContext& context = *LQDataCloudController::sharedManager().managedObjectContext();
  auto valueOf = [&](const char* key) {
    auto it = creation.values.find(key);
    return it == creation.values.end() ? RecordValue{} : it->second;
  };
  auto money = [&](const char* key, const std::string& code) {
    RecordValue value = valueOf(key);
    const auto* amount = std::get_if<Decimal>(&value);
    return amount != nullptr ? formatMoney(*amount, code) : std::string();
  };
  AccountFacts source = accountFacts(context, valueOf(A::account));
  if (accepted.type == LQTransactionTypeTransfer) {
    AccountFacts destination = accountFacts(context, valueOf(A::destination_account));
    return money(A::amount, source.currencyCode) + " " + source.name + " \u2192 " +
           money(A::destination_amount, destination.currencyCode) + " " + destination.name;
  }
  return accepted.form.summary(money(A::amount, source.currencyCode), source.name);
}

// Reports of a take-back, for identity only: the road counts on none of them.
struct UndoReport : LQOperationDelegate {
  void operationfinishedSuccessfully(const void*) override {}
  void operation_finishedWithProblem(const void*, const std::string& text) override {
    problem = SaveResult{false, text, SaveProblem::Other};
  }
  SaveResult problem{true, {}, SaveProblem::None};
};

}  // namespace

void SaveRoad::tell(const WidgetStatus& status) {
  assert(MainQueue::shared().isMainThread());
  if (controller_ != nullptr) controller_->reportStatus(status);
}

void SaveRoad::tellNotSaved(const SaveResult& problem, Waiting where) {
  const char* words = "Not saved: %1; your entry is kept and comes back when you open the form";
  // The rows may be in the store: the entry then does not come back (its transaction is there).
  if (problem.kind == SaveProblem::Unconfirmed)
    words = "Perhaps not saved: %1; your entry is kept and comes back when you open the form unless the store has it";
  if (where == Waiting::InMemory)
    words =
        "Not saved: %1; your entry could not be kept on disk and comes back when you open the form, until the "
        "widget ends";
  if (where == Waiting::InForm) words = "Not saved: %1; your entry could not be kept either and stays in the form";
  std::string text = LQLocalizedString(words, reasonInWords(problem));
  MainQueue::shared().async([road = shared_from_this(), text = std::move(text)] {
    road->tell(WidgetStatus{WidgetStatus::Kind::NotSaved, text});
  });
}

// ---- The road: entries -------------------------------------------------------------------

ObjectID SaveRoad::transactionOfShownEntry() {
  std::lock_guard lock(mutex_);
  return shown_ ? shown_->transaction : ObjectID(LQEntity::Transaction, newRecordKey());
}

bool SaveRoad::isSavingShownEntry() const {
  std::lock_guard lock(mutex_);
  return shown_ && std::any_of(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.transaction == shown_->transaction; });
}

bool SaveRoad::accept(AcceptedForm snapshot, const ObjectID& transaction, std::shared_ptr<ObjectContext> parent,
                      const void* reporter, std::optional<ObjectID> madeCategory, std::string& problem) {
  std::optional<Kept> shown;
  {
    std::lock_guard lock(mutex_);
    shown = std::exchange(shown_, std::nullopt);
  }
  // Kept before the form collapses, so that it outlives the process should it
  // end first; made durable only if the store refuses it. A restored entry is
  // the same entry: its file is replaced, never doubled.
  Outbox::KeptFile previous;
  if (shown && shown->transaction == transaction) previous = std::move(shown->kept);
  Outbox::Keeping keeping = Outbox::keep(snapshot, transaction, &previous);
  const bool kept = keeping.file.held();
  // Not kept anew: the file kept before (the same transaction) is the entry's until its save settles.
  Outbox::KeptFile file = kept ? std::move(keeping.file) : std::move(previous);
  std::lock_guard lock(mutex_);
  if (!kept) {
    problem = keeping.problem;
    shown_ = Kept{snapshot, transaction, {}};
  }
  entries_.push_back(Entry{std::move(snapshot), transaction, std::move(parent), reporter, State::Queued,
                           std::move(file), std::move(madeCategory), std::nullopt});
  return kept;
}

void SaveRoad::formClosed(bool discarded) {
  std::optional<Kept> thrownAway;
  {
    std::lock_guard lock(mutex_);
    if (!shown_) return;
    const bool saving = std::any_of(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.transaction == shown_->transaction; });
    if (discarded) {
      thrownAway = std::exchange(shown_, std::nullopt);
    } else if (saving) {
      // Its save settles it: saved, or back to the list to restore.
      shown_.reset();
    } else {
      toRestore_.push_front(std::move(*shown_));
      shown_.reset();
    }
  }
  // Cancel keeps it for Restore in memory only, as any entry Cancel throws away.
  if (thrownAway) Outbox::throwAway(std::move(thrownAway->kept));
}

SaveRoad::Waiting SaveRoad::keepToRestore(Entry& entry) {
  // It waits for a later save now: durable before the person hears it is kept.
  const bool onDisk = entry.kept.held() && entry.kept.makeDurable();
  if (shown_ && shown_->transaction == entry.transaction) {
    if (entry.kept.held()) shown_->kept = std::move(entry.kept);
    return Waiting::InForm;
  }
  toRestore_.push_back(Kept{std::move(entry.snapshot), std::move(entry.transaction), std::move(entry.kept)});
  return onDisk ? Waiting::InOutbox : Waiting::InMemory;
}

void SaveRoad::noteCreation(const void* reporter, const LQCreatedTransaction& creation) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.reporter == reporter && e.state == State::Pushed; });
  if (it == entries_.end()) return;
  it->creation = creation;
  if (it->madeCategory) it->creation->createdRecords.push_back(*it->madeCategory);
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

void SaveRoad::reportProblem(const void* reporter, const SaveResult& problem) {
  Waiting where = Waiting::InOutbox;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.reporter == reporter && e.state == State::Queued; });
    if (it == entries_.end()) return;
    where = keepToRestore(*it);
    entries_.erase(it);
  }
  tellNotSaved(problem, where);
}

std::optional<AcceptedForm> SaveRoad::takeEntryToRestore() {
  std::shared_ptr<ObjectContext> context = LQDataCloudController::sharedManager().managedObjectContext();
  for (;;) {
    Kept entry;
    {
      std::lock_guard lock(mutex_);
      if (toRestore_.empty()) return std::nullopt;
      entry = std::move(toRestore_.front());
      toRestore_.pop_front();
    }
    // Its transaction in the store: saved by a process that ended before it could remove the file.
    if (context && context->existingObjectWithID(entry.transaction)) {
      Outbox::forgetSaved(std::move(entry.kept));
      continue;
    }
    // Shown now, and kept until its save commits or Cancel throws it away.
    AcceptedForm shown = entry.snapshot;
    std::lock_guard lock(mutex_);
    shown_ = std::move(entry);
    return shown;
  }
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

bool SaveRoad::saveAndSettle(const std::shared_ptr<ObjectContext>& context, SaveResult* problem) {
  bool wrote = false;
  bool failed = false;
  SaveResult failure;
  if (context->hasChanges()) {
    SaveResult result = context->save();
    if (result.succeeded) {
      wrote = true;
    } else {
      // Nothing half-made may stay behind to be written by a later save.
      context->rollback();
      failed = true;
      failure = result;
      if (problem != nullptr) *problem = failure;
    }
  }
  // A context without changes holds no pushed records any more: an earlier save wrote them.
  std::vector<std::pair<AcceptedForm, LQCreatedTransaction>> settled;
  std::vector<Outbox::KeptFile> saved;
  std::optional<Waiting> where;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](Entry& e) {
      if (e.state != State::Pushed || e.parent != context) return false;
      if (failed) {
        Waiting waiting = keepToRestore(e);
        if (!where || waiting > *where) where = waiting;
      } else {
        saved.push_back(std::move(e.kept));
        // The form kept open for an entry that could not be kept has done its part.
        if (shown_ && shown_->transaction == e.transaction) {
          shown_.reset();
          closeFormAfterSave_ = true;
        }
        if (e.creation) settled.emplace_back(std::move(e.snapshot), std::move(*e.creation));
      }
      return true;
    });
  }
  // The files go outside the lock: the create thread needs it.
  for (Outbox::KeptFile& file : saved) Outbox::forgetSaved(std::move(file));
  // A caller that takes the problem tells it itself; entries kept are told of anyway.
  if (failed && (where || problem == nullptr)) tellNotSaved(failure, where.value_or(Waiting::InOutbox));
  if (!settled.empty()) {
    // The last one written is the one Undo takes back.
    auto& [snapshot, creation] = settled.back();
    std::string summary = summaryOf(snapshot, creation);
    std::lock_guard lock(mutex_);
    lastSaved_ = Saved{std::move(creation), summary};
    justSaved_ = std::move(summary);
  }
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
  std::optional<std::string> saved;
  {
    std::lock_guard lock(mutex_);
    saved = std::exchange(justSaved_, std::nullopt);
  }
  if (saved) tell(WidgetStatus{WidgetStatus::Kind::Saved, LQLocalizedString("Saved: %1", *saved)});
  bool closeForm = false;
  {
    std::lock_guard lock(mutex_);
    closeForm = std::exchange(closeFormAfterSave_, false);
  }
  if (closeForm && controller_ != nullptr) controller_->hide(nullptr);
}

// ---- The road: taking the last save back -------------------------------------------------

bool SaveRoad::hasSaveToUndo() const {
  std::lock_guard lock(mutex_);
  return lastSaved_.has_value();
}

bool SaveRoad::undoLastSave() {
  std::optional<Saved> saved;
  {
    std::lock_guard lock(mutex_);
    saved = std::exchange(lastSaved_, std::nullopt);
  }
  if (!saved) return false;
  std::shared_ptr<ObjectContext> parent = LQDataCloudController::sharedManager().managedObjectContext();
  std::shared_ptr<ObjectContext> context = ObjectContext::makePrivateQueueContext(parent);
  context->performBlock([road = shared_from_this(), context, parent, saved = std::move(*saved)] {
    UndoReport report;
    {
      // Pushed while no accepted entry pushes, so the save below settles nothing half-pushed.
      std::lock_guard push(road->pushMutex);
      LQTransactionController controller(&report, context);
      if (controller.deleteCreatedTransaction(saved.creation))
        report.problem = SaveResult{true, {}, SaveProblem::None};
      else
        report.problem.kind = controller.lastProblemKind();
    }
    MainQueue::shared().async([road, parent, problem = report.problem, summary = saved.summary] {
      road->finishUndo(parent, problem, summary);
    });
  });
  return true;
}

void SaveRoad::finishUndo(const std::shared_ptr<ObjectContext>& parent, const SaveResult& refusal,
                          const std::string& summary) {
  auto notUndone = [&](const SaveResult& problem) {
    tell(WidgetStatus{WidgetStatus::Kind::NotUndone, LQLocalizedString("Not undone: %1", reasonInWords(problem))});
  };
  if (!refusal.succeeded) return notUndone(refusal);
  std::lock_guard push(pushMutex);
  SaveResult problem{true, {}, SaveProblem::None};
  bool wrote = saveAndSettle(parent, &problem);
  if (!problem.succeeded) return notUndone(problem);
  // The main application reloads as after a save.
  if (wrote) postCompletionNotice();
  tell(WidgetStatus{WidgetStatus::Kind::Undone, LQLocalizedString("Undone: %1", summary)});
}

}  // namespace lq
