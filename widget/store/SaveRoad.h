// The road of each accepted press of Done from the form to the store file: the
// form as it was accepted, the context its records are pushed into, and what
// becomes of it when the create or the save fails.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/LQOperationDelegate.h"
#include "corekit/LQTransactionController.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/ui/WidgetController.h"
#include "widget/controller/FormState.h"
#include "widget/store/KeptFile.h"

namespace lq {

class TodayViewController;

// The form as Done accepted it, with the transaction type it was accepted
// for: enough to show it again.
struct AcceptedForm {
  FormState form;
  std::int64_t type = 0;  // the selected segment
};

// Shared by the controller and the work each accepted press queues, so that
// the work stays valid when the controller has gone.
//
// Until it is settled, an accepted entry is also kept in the outbox
// (widget/store/Outbox.h), so that it outlives the process; a new road takes over the
// entries that ended processes left there, to restore. Each entry carries the
// identifier its transaction is created with, chosen before it is kept, so an
// entry whose transaction is already in the store is known to be saved: a crash
// between the store's commit and the file's removal never saves it twice.
//
// An accepted entry is settled exactly once:
// - confirmed (forgotten) once a save of the context its records were pushed
//   into has written them to the file;
// - kept to restore when the create reports a problem, or when that save
//   fails (the context is then rolled back, so nothing half-made is written by
//   a later save). restoreUnsavedTransaction shows it in the form again, and
//   its file stays until its next save commits or Cancel throws it away.
// An entry that could not be kept stays in the open form until it is saved.
//
// Pushes and saves never interleave: the queued create holds pushMutex from
// before it pushes until it has reported, and the completion work holds it
// through its saves, so every change a save writes or rolls back belongs to an
// entry already marked as pushed.
struct SaveRoad : LQOperationDelegate, std::enable_shared_from_this<SaveRoad> {
  // The road of the controller, made on first use.
  static std::shared_ptr<SaveRoad> of(TodayViewController& controller);

  // ---- Main thread -------------------------------------------------------------
  // The identifier the save of the entry in the form gives its transaction:
  // a restored entry's own, else a new one.
  ObjectID transactionOfShownEntry();
  // Whether the shown entry's save (one that could not be kept) is on its way.
  bool isSavingShownEntry() const;
  // Registers an accepted press whose create will report as `reporter`, make
  // `transaction` and push into `parent` (the main context when the save
  // context was made). `madeCategory` is a category the press made for it in
  // `parent`. The entry is kept in the outbox first (a restored entry in its
  // own file); false when it could not be, with why in `problem`: it then
  // stays the shown entry, and the form must stay open until it is saved.
  bool accept(AcceptedForm snapshot, const ObjectID& transaction, std::shared_ptr<ObjectContext> parent,
              const void* reporter, std::optional<ObjectID> madeCategory, std::string& problem);
  // The form closed without a save: by Cancel (`discarded`: the shown entry's
  // file goes) or otherwise (the shown entry waits for the next opening).
  void formClosed(bool discarded);
  // Saves `parent`, and the current main context too when it is another one
  // with changes; posts the completion notice once when a save wrote something.
  // A save that fails is rolled back and posts nothing. The person hears of
  // the last entry a save wrote ("Saved: …"), which becomes the one to undo.
  void completeSave(const std::shared_ptr<ObjectContext>& parent);
  // Takes back the last entry a save wrote, once, in a private child of the
  // current main context (reload the store first, so that changes of other
  // processes are seen); the person hears how it went. False when there is
  // nothing to take back.
  bool undoLastSave();
  bool hasSaveToUndo() const;
  // The last entry a save wrote, as a record another process of the same
  // person can take back (adoptLastSave there, then undoLastSave, under the
  // same checks); "" when there is none. (widget/store/LastSaveRecord.cpp)
  std::string lastSaveRecord() const;
  // Makes such a record the entry undoLastSave takes back; false, changing
  // nothing, when the text is no record of that shape.
  bool adoptLastSave(std::string_view record);
  // The oldest entry to restore, taken off the list; it becomes the shown
  // entry. Entries whose transaction is already in the store were saved:
  // they are forgotten, never shown.
  std::optional<AcceptedForm> takeEntryToRestore();
  std::size_t entriesToRestore() const;
  std::size_t entriesUnsettled() const;

  // ---- Any thread --------------------------------------------------------------
  // The delegate given to each transaction controller. The road completes
  // each report itself: a success queues on the main queue the save of the
  // context the records went into (the current main context for a report of
  // no accepted press); a problem keeps the entry to restore. Whatever the
  // person must hear of (an entry kept instead of saved) it tells the
  // controller, while the controller exists.
  void operationfinishedSuccessfully(const void* object) override;
  void operation_finishedWithProblem(const void* object, const std::string& problem) override;
  // What the create of `reporter` made, noted by the queued create right after
  // it succeeded (before the completion work can run: both hold pushMutex).
  void noteCreation(const void* reporter, const LQCreatedTransaction& creation);
  // Called as the controller goes; nothing is told to it afterwards.
  void detachController();

  std::mutex pushMutex;

 private:
  enum class State { Queued, Pushed };
  struct Entry {
    AcceptedForm snapshot;
    ObjectID transaction;
    std::shared_ptr<ObjectContext> parent;
    const void* reporter = nullptr;
    State state = State::Queued;
    Outbox::KeptFile kept;  // its outbox file; not held when it could not be kept
    std::optional<ObjectID> madeCategory;
    std::optional<LQCreatedTransaction> creation;
  };
  // The last entry a save wrote, enough to take it back and to name it.
  struct Saved {
    LQCreatedTransaction creation;
    std::string summary;  // "18.90 EUR · Lunch · Checking"
  };
  struct Kept {
    AcceptedForm snapshot;
    ObjectID transaction;
    Outbox::KeptFile kept;  // not held for an entry that could not be kept
  };
  // Where an entry that did not reach the store waits.
  enum class Waiting { InOutbox, InMemory, InForm };
  // Sends such an entry back: to the form when it is the one the form shows,
  // else to the list to restore, its file made durable first (InOutbox only
  // when that worked). Under mutex_; only a failed create or save syncs.
  Waiting keepToRestore(Entry& entry);
  // The create of `reporter` pushed its records; answers the context they went
  // into, or null when no accepted press reports as `reporter`.
  std::shared_ptr<ObjectContext> reportSuccess(const void* reporter);
  void reportProblem(const void* reporter, const SaveResult& problem);
  // Settles the pushed entries of `context` by one save; true when it wrote.
  // A failed save is rolled back; its problem is left in `problem`.
  bool saveAndSettle(const std::shared_ptr<ObjectContext>& context, SaveResult* problem = nullptr);
  // Tells the person, through the controller's host, that an entry was not
  // saved, why, and where it waits. Any thread; the report goes out on the main queue.
  void tellNotSaved(const SaveResult& problem, Waiting where);
  // Tells the person something on the main thread, while the controller exists.
  void tell(const WidgetStatus& status);
  // The undo's end on the main queue: the save of the deletion pushed into `parent`.
  void finishUndo(const std::shared_ptr<ObjectContext>& parent, const SaveResult& refusal, const std::string& summary);

  mutable std::mutex mutex_;  // guards entries_, toRestore_, shown_ and lastSaved_
  std::vector<Entry> entries_;
  std::deque<Kept> toRestore_;
  // The entry the open form shows: restored, or accepted but not kept (its
  // save then on its way or refused). Nothing for a new form.
  std::optional<Kept> shown_;
  // The shown entry that could not be kept was saved: the form closes once the saves are done.
  bool closeFormAfterSave_ = false;
  std::optional<Saved> lastSaved_;
  // The summary of the entry a save just settled, to tell once the saves are done.
  std::optional<std::string> justSaved_;

  // Set, told and detached on the main thread only, so no lock is held while
  // the controller and its host hear something: a host may answer at once
  // (close the widget, press an offer) without waiting on the road.
  TodayViewController* controller_ = nullptr;
};

}  // namespace lq
