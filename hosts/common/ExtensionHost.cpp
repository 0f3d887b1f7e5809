// The extension host: start-up from the bundle, lifecycle, main queue and a person's gestures.
#include "hosts/common/ExtensionHost.h"

#include "corekit/LQDataCloudController.h"
#include "hosts/common/DateShortcut.h"
#include "hosts/common/HostText.h"
#include "lq/Identifiers.h"
#include "platform/base/Dispatch.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"

namespace lq {

// Keys ----------------------------------------------------------------------

std::optional<Key> keyFromName(std::string_view name) {
  // Names match whole and with their case: "Tab" gives Key::Tab, while "tab" gives nothing.
  // Ctrl-Shift-Z and Ctrl-Y are two names for Key::Redo.
  static const std::pair<std::string_view, Key> names[] = {
      {"Tab", Key::Tab},           {"Shift-Tab", Key::ShiftTab}, {"Return", Key::Return},
      {"Left", Key::Left},         {"Right", Key::Right},        {"Up", Key::Up},
      {"Down", Key::Down},         {"Escape", Key::Escape},      {"Backspace", Key::Backspace},
      {"Delete", Key::Delete},     {"Home", Key::Home},          {"End", Key::End},
      {"Ctrl-Z", Key::Undo},       {"Ctrl-Shift-Z", Key::Redo},  {"Ctrl-Y", Key::Redo},
      {"Ctrl-L", Key::AsLastTime},
  };
  for (const auto& [text, key] : names) {
    if (text == name) return key;
  }
  return std::nullopt;
}

// Answers an empty command for AsLastTime. press() deals with that key before it asks here, so the
// field editor is not sent an empty command for it.
std::string_view commandForKey(Key key) {
  switch (key) {
    case Key::Tab:
      return Command::insertTab;
    case Key::ShiftTab:
      return Command::insertBacktab;
    case Key::Return:
      return Command::insertNewline;
    case Key::Left:
      return Command::moveLeft;
    case Key::Right:
      return Command::moveRight;
    case Key::Up:
      return Command::moveUp;
    case Key::Down:
      return Command::moveDown;
    case Key::Escape:
      return Command::cancelOperation;
    case Key::Backspace:
      return Command::deleteBackward;
    case Key::Delete:
      return Command::deleteForward;
    case Key::Home:
      return Command::moveToBeginningOfLine;
    case Key::End:
      return Command::moveToEndOfLine;
    case Key::Undo:
      return Command::undo;
    case Key::Redo:
      return Command::redo;
    case Key::AsLastTime:
      break;  // the status line's, not the field editor's
  }
  return {};
}

// Start-up ------------------------------------------------------------------

std::unique_ptr<ExtensionHost> ExtensionHost::start(const HostOptions& options, const ClassRegistry& registry,
                                                    std::string& error) {
  // Comes first, before there is a controller or a layout whose work could be queued for this
  // thread.
  MainQueue::shared().adoptCurrentThread();
  std::string identifier =
      options.bundleIdentifier.empty() ? std::string(WidgetBundleIdentifier) : options.bundleIdentifier;
  std::optional<std::filesystem::path> directory = findBundleDirectory(identifier);
  if (!directory) {
    error = "no bundle '" + identifier + "' under the resource roots (set LQ_RESOURCE_DIR?)";
    return nullptr;
  }
  BundleInfoResult info = readBundleInfo(*directory);
  if (!info.info) {
    error = info.error;
    return nullptr;
  }

  // The constructor is private, which make_unique cannot reach. Each failed step below destroys
  // this half-built host, so the destructor must cope with members that are still null.
  std::unique_ptr<ExtensionHost> host(new ExtensionHost());
  host->bundle_ = *info.info;
  std::string controllerClass =
      options.controllerClass.empty() ? host->bundle_.principalClass : options.controllerClass;
  host->controller_ = registry.makeController(controllerClass);
  if (!host->controller_) {
    error = "no controller class '" + controllerClass + "' is linked into this host";
    return nullptr;
  }
  // Built from the controller, so it comes after it here and goes before it in the destructor. It
  // also has to exist before viewDidLoad and the first update, whose reports it takes in.
  host->status_ = std::make_unique<StatusModel>(*host->controller_);
  // The loader connects the layout to the controller, so this must be finished before viewDidLoad,
  // which may use the outlets.
  LayoutLoadResult loaded =
      loadLayoutFile(host->bundle_.directory / host->bundle_.layoutFile, *host->controller_, registry);
  if (!loaded.layout) {
    error = loaded.error;
    return nullptr;
  }
  host->layout_ = std::move(loaded.layout);

  if (options.resident) {
    // A token for the status line's lifetime: the host holds the only lasting shared_ptr, and the
    // callback below gets a weak_ptr to it.
    host->damageListener_ = std::make_shared<StatusModel*>(host->status_.get());
    LQDataCloudController::sharedManager().setWatchesForDamage(
        true, [listener = std::weak_ptr<StatusModel*>(host->damageListener_)] {
          // The report arrives on the store's thread, and the status line belongs to the main one,
          // so it is queued. The token is locked inside the queued block and not before it,
          // because the host may go between the two. The destructor leaves the callback
          // registered; once the token is gone, a late report is dropped.
          MainQueue::shared().async([listener] {
            if (auto status = listener.lock())
              (*status)->holdCondition(
                  WidgetStatus{WidgetStatus::Kind::NotSaved,
                               hostText("The store is damaged: nothing more is saved into it, and entries are kept")});
          });
        });
  }
  host->controller_->viewDidLoad();
  host->margins_ = host->controller_->widgetMarginInsetsForProposedMarginInsets(options.proposedMargins);
  // The update is asked for before show(), whose settle() then runs what it queued. An answer that
  // comes later still is not yet in lastUpdateResult() when start() returns.
  host->performUpdate();
  host->show();
  return host;
}

ExtensionHost::~ExtensionHost() {
  // The controller's outlets point into the layout; the layout goes first so
  // that no view outlives the window it reports to.
  layout_.reset();
  // The token goes before the StatusModel it points to, so a damage report still in the queue
  // finds nothing to lock instead of a dangling pointer.
  damageListener_.reset();
  status_.reset();
  controller_.reset();
}

// Lifecycle -----------------------------------------------------------------

void ExtensionHost::show() {
  controller_->viewDidAppear();
  settle();
}

void ExtensionHost::performUpdate() {
  // The handler captures this host, so it must not be called after the host is gone. Until it is
  // called, lastUpdateResult() keeps the previous answer, or nothing before the first.
  controller_->widgetPerformUpdateWithCompletionHandler([this](WidgetUpdateResult result) { updateResult_ = result; });
}

void ExtensionHost::runPending() { MainQueue::shared().runPending(); }

bool ExtensionHost::waitUntilIdle(std::chrono::milliseconds timeout) {
  // False means the time ran out with work still left. The layout pass follows either way, so the
  // views match what has been done so far.
  bool idle = MainQueue::shared().runUntilIdle(timeout);
  layout_->layoutSubtree();
  return idle;
}

// The common end of a gesture. Queued work runs first because it may show, hide or change views;
// the layout pass then sees the outcome, and the check on the refused date reads the final
// visibility.
void ExtensionHost::settle() {
  runPending();
  layout_->layoutSubtree();
  // A refused date goes with its picker (the form collapsed).
  if (!typedDateRefusal_.empty()) {
    // The picker is looked up by name each time, since no pointer to it is kept. One that no
    // longer exists counts as hidden.
    View* picker = window().viewWithIdentifier(typedDatePicker_);
    if (picker == nullptr || picker->isHiddenOrHasHiddenAncestor()) dropTypedDate();
  }
}

// Gestures ------------------------------------------------------------------

template <class T>
T* ExtensionHost::shownControl(std::string_view name, Outcome& outcome) const {
  // The tests run from existence to kind, visibility and enabled state, and the first to fail
  // words the error. On success `outcome` is left untouched, which is why callers can return it as
  // their own success.
  View* view = layout_->window().viewWithIdentifier(name);
  if (view == nullptr) {
    outcome = Outcome::failure("no control named '" + std::string(name) + "'");
    return nullptr;
  }
  T* typed = dynamic_cast<T*>(view);
  if (typed == nullptr) {
    outcome = Outcome::failure("'" + std::string(name) + "' is a " + view->className() +
                               ", not the kind of control this needs");
    return nullptr;
  }
  if (view->isHiddenOrHasHiddenAncestor()) {
    outcome = Outcome::failure("'" + std::string(name) + "' is not shown");
    return nullptr;
  }
  // A view that is no Control has no enabled state to ask for and passes.
  if (auto* control = dynamic_cast<Control*>(view); control != nullptr && !control->isEnabled()) {
    outcome = Outcome::failure("'" + std::string(name) + "' is disabled");
    return nullptr;
  }
  return typed;
}

TextField* ExtensionHost::editedShownField(Outcome& outcome) const {
  TextField* edited = layout_->window().editedControl();
  if (edited == nullptr) {
    outcome = Outcome::failure("no field is being edited");
    return nullptr;
  }
  // Editing can outlast the field's visibility, for instance when the form collapses around it.
  // Text and keys must not reach a field that a person cannot see.
  if (edited->isHiddenOrHasHiddenAncestor()) {
    outcome = Outcome::failure("'" + edited->identifier() + "', the field being edited, is not shown");
    return nullptr;
  }
  return edited;
}

void ExtensionHost::closeListsOtherThan(const View* target) {
  View* root = layout_->window().contentView();
  if (root == nullptr) return;
  // The lambda takes itself as a parameter because it cannot name itself to recurse. Every combo
  // box but the target is told to close, open or not, and the answer is ignored; the target keeps
  // its list.
  auto visit = [target](auto& self, View* view) -> void {
    if (auto* combo = dynamic_cast<ComboBox*>(view); combo != nullptr && combo != target) combo->performCloseList();
    for (const auto& sub : view->subviews()) self(self, sub.get());
  };
  visit(visit, root);
}

// Done is recognised by its Return key equivalent and not by its name. While a typed date is
// refused, it fails before a list is closed or anything is clicked.
Outcome ExtensionHost::click(std::string_view name) {
  Outcome outcome;
  auto* button = shownControl<Button>(name, outcome);
  if (button == nullptr) return outcome;
  // Done would save the date the picker showed before, not the one typed.
  if (typedDateRefused() && button->keyEquivalent() == "\r") return Outcome::failure(typedDateRefusal_);
  closeListsOtherThan(button);
  button->performClick();
  settle();
  return outcome;
}

// Success means that the field was asked to take the focus, not that it has it: the answer of
// makeFirstResponder is not passed on.
Outcome ExtensionHost::focus(std::string_view name) {
  Outcome outcome;
  auto* field = shownControl<TextField>(name, outcome);
  if (field == nullptr) return outcome;
  if (!field->acceptsFirstResponder()) return Outcome::failure("'" + std::string(name) + "' does not take the focus");
  closeListsOtherThan(field);
  // The field being left may refuse to end its editing; the focus then stays, as on the desktop.
  window().makeFirstResponder(field);
  settle();
  return outcome;
}

Outcome ExtensionHost::type(std::string_view text) {
  Outcome outcome;
  if (editedShownField(outcome) == nullptr) return outcome;
  // One insertion per character (a whole code point, so a surrogate pair stays
  // together), in the editor's own units: the text is converted once.
  const std::u16string units = toUtf16(text);
  // For "a😀b", four units, the widths are 1, 2 and 1, so there are three insertions, at 0, 1 and
  // 3.
  for (std::size_t i = 0, width = 0; i < units.size(); i += width) {
    width = characterLengthAt(units, i);
    // Asked for again at each character, because the work run after the previous one may have
    // ended the editing or moved it to another field, which then gets the rest. On failure, the
    // characters already inserted stay.
    FieldEditor* editor = window().fieldEditor_forObject(false, window().editedControl());
    if (editor == nullptr) return Outcome::failure("the field stopped being edited while typing");
    editor->insertText(std::u16string_view(units).substr(i, width));
    runPending();
  }
  settle();
  return Outcome::success();
}

Outcome ExtensionHost::paste(std::string_view text) {
  Outcome outcome;
  if (editedShownField(outcome) == nullptr) return outcome;
  // One insertion, so the field reacts once to the whole text, where type() lets it react to each
  // character.
  window().fieldEditor().insertText(text);
  settle();
  return Outcome::success();
}

Outcome ExtensionHost::press(Key key) {
  if (key == Key::AsLastTime) {
    // One meaning wherever the focus is; nothing to take is no error for a key.
    if (status_->line().lastTime) return takeLastTimeOffer();
    settle();
    return Outcome::success();
  }
  if (window().editedControl() != nullptr) {
    Outcome outcome;
    if (editedShownField(outcome) == nullptr) return outcome;
    // Return in a field leads to Done, whatever its button shows.
    if (key == Key::Return && typedDateRefused()) return Outcome::failure(typedDateRefusal_);
    // The field editor gets every other key while a field is edited, Tab and Undo included, so the
    // branches below apply only when none is.
    window().fieldEditor().doCommandBySelector(commandForKey(key));
  } else if (key == Key::Undo) {
    // Nothing is being typed: Ctrl-Z is the status line's offer, where there is one.
    if (StatusModel::Offer offer = status_->line().offer; offer != StatusModel::Offer::None)
      return performStatusOffer(offer);
  } else if (key == Key::Tab) {
    window().selectNextKeyView(nullptr);
  } else if (key == Key::ShiftTab) {
    window().selectPreviousKeyView(nullptr);
  }
  // With no field being edited, keys without a branch above, such as Left, Escape or Return, do
  // nothing and still succeed. So does Undo when the status line offers nothing.
  settle();
  return Outcome::success();
}

Outcome ExtensionHost::chooseSegment(std::string_view name, std::int64_t segment) {
  Outcome outcome;
  auto* control = shownControl<SegmentedControl>(name, outcome);
  if (control == nullptr) return outcome;
  closeListsOtherThan(control);
  // The control itself judges the number. By then other lists are closed, as the click has landed
  // on the control even if the segment does not exist.
  if (!control->performSelectSegment(segment))
    return Outcome::failure("'" + std::string(name) + "' has no segment " + std::to_string(segment));
  settle();
  return outcome;
}

Outcome ExtensionHost::choosePopUpItem(std::string_view name, std::string_view title) {
  Outcome outcome;
  auto* control = shownControl<PopUpButton>(name, outcome);
  if (control == nullptr) return outcome;
  closeListsOtherThan(control);
  if (!control->performSelectItemWithTitle(std::string(title))) {
    return Outcome::failure("'" + std::string(name) + "' has no item '" + std::string(title) + "'");
  }
  settle();
  return outcome;
}

Outcome ExtensionHost::openList(std::string_view name) {
  Outcome outcome;
  auto* combo = shownControl<ComboBox>(name, outcome);
  if (combo == nullptr) return outcome;
  closeListsOtherThan(combo);
  combo->performOpenList();
  settle();
  return outcome;
}

Outcome ExtensionHost::closeList(std::string_view name) {
  Outcome outcome;
  auto* combo = shownControl<ComboBox>(name, outcome);
  if (combo == nullptr) return outcome;
  // Other lists are left alone here. The combo box answers false when its list was not open, and
  // that is reported as an error.
  if (!combo->performCloseList()) return Outcome::failure("the list of '" + std::string(name) + "' is not open");
  settle();
  return outcome;
}

Outcome ExtensionHost::chooseListEntry(std::string_view name, std::string_view entry) {
  Outcome outcome;
  auto* combo = shownControl<ComboBox>(name, outcome);
  if (combo == nullptr) return outcome;
  // The entry must match exactly, and of equal entries the first is chosen. The list need not be
  // open. Without a match nothing changes, other lists included.
  const auto& values = combo->objectValues();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == entry) {
      closeListsOtherThan(combo);
      combo->performChooseItemAtIndex(static_cast<std::int64_t>(i));
      settle();
      // Leaves at once: choosing may change the values this loop is walking through.
      return outcome;
    }
  }
  return Outcome::failure("the list of '" + std::string(name) + "' has no entry '" + std::string(entry) + "'");
}

Outcome ExtensionHost::tapCandidate(std::int64_t index) {
  View* focused = window().focusedView();
  // A hidden control may still hold the focus, and its candidates must not be tapped, so the bar
  // is only fetched for a visible one.
  TouchBar* bar = focused != nullptr && !focused->isHiddenOrHasHiddenAncestor() ? window().currentTouchBar() : nullptr;
  CandidateListTouchBarItem* item = nullptr;
  if (bar != nullptr) {
    for (TouchBarItem* candidate : bar->items()) {
      if ((item = dynamic_cast<CandidateListTouchBarItem*>(candidate)) != nullptr) break;
    }
  }
  if (item == nullptr) return Outcome::failure("the focused control shows no candidate row");
  // The index goes on unchecked, as NotFound is a valid one here; the item's answer decides. Other
  // lists are closed only after the tap has worked, so a wrong index leaves them open.
  if (!item->performSelectCandidateAtIndex(index))
    return Outcome::failure("there is no candidate " + std::to_string(index));
  closeListsOtherThan(focused);
  settle();
  return Outcome::success();
}

Outcome ExtensionHost::pickDate(std::string_view name, Date date) {
  Outcome outcome;
  auto* picker = shownControl<DatePicker>(name, outcome);
  if (picker == nullptr) return outcome;
  closeListsOtherThan(picker);
  picker->performSetDateValue(date);
  // Only a date picked in the same picker settles the refusal; one picked elsewhere leaves it
  // standing.
  if (std::string_view(typedDatePicker_) == name) dropTypedDate();
  settle();
  return outcome;
}

Outcome ExtensionHost::pickTypedDate(std::string_view name, std::string_view typed, std::optional<Date> wholeDate) {
  Outcome outcome;
  auto* picker = shownControl<DatePicker>(name, outcome);
  if (picker == nullptr) return outcome;
  // The shortcut wins over the host's own reading. With today 2024-05-30 and the picker at 14:20,
  // "+5" becomes day 35 of May, which is 4 June at 14:20.
  std::optional<Date> date = dateForShortcut(typed, currentDate(), picker->dateValue());
  if (!date) date = wholeDate;
  // dateForShortcut has tested its own result, but `wholeDate` comes from the host and has not
  // been through that test.
  if (!date || !isStorableDate(*date)) {
    // One refusal is held at a time, so a new one replaces the last, even for another picker. The
    // picker keeps its former date, which is why Done is blocked meanwhile.
    typedDatePicker_ = std::string(name);
    typedDateRefusal_ = hostText("Not a date:") + " " + std::string(typed);
    status_->setInputRefusal(typedDateRefusal_);
    return Outcome::failure(typedDateRefusal_);
  }
  // Goes through pickDate so that this picker's earlier refusal is dropped and the form settles in
  // one place.
  return pickDate(name, *date);
}

// The text, the picker's name and the status line's copy are cleared together; a leftover text
// alone would keep Done refused. Calling it with no refusal standing is allowed.
void ExtensionHost::dropTypedDate() {
  typedDateRefusal_.clear();
  typedDatePicker_.clear();
  status_->setInputRefusal({});
}

Outcome ExtensionHost::performStatusOffer(StatusModel::Offer offer) {
  // The caller says which offer it means, and the line is read again, since it may have changed: a
  // Restore asked for when the line now offers Undo fails instead of undoing a save.
  if (status_->line().offer != offer || offer == StatusModel::Offer::None) {
    return Outcome::failure(offer == StatusModel::Offer::Undo
                                ? "the status line offers no Undo (nothing saved to take back, or its time ran out)"
                                : "the status line offers no Restore");
  }
  // The offer may still fall through when it is carried out, which gets an error of its own.
  if (!status_->performOffer()) return Outcome::failure("there is nothing to take back");
  settle();
  return Outcome::success();
}

Outcome ExtensionHost::takeLastTimeOffer() {
  // Two separate failures: the line offers nothing, or it does and the form does not accept it.
  // press() checks the offer beforehand, so the key alone never meets the first.
  if (!status_->line().lastTime) return Outcome::failure("the status line offers nothing as last time");
  if (!status_->takeLastTime()) return Outcome::failure("the form cannot take what it offered as last time");
  settle();
  return Outcome::success();
}

}  // namespace lq
