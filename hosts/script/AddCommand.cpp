// Implements lq-widget add and undo: the words entered into the form through
// the headless host's gestures, and the record of the last entry added.
//
// [SECTION] Completing a name
// [SECTION] Entering the line into the form
// [SECTION] The record of the last entry added
// [SECTION] add
// [SECTION] undo
#include "hosts/script/AddCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/LQDataCloudController.h"
#include "hosts/common/ExtensionHost.h"
#include "hosts/common/HostText.h"
#include "hosts/common/StatusModel.h"
#include "hosts/common/TerminationSignals.h"
#include "hosts/script/EntryLine.h"
#include "lq/Identifiers.h"
#include "platform/base/Dispatch.h"
#include "platform/base/RandomText.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/system/Workspace.h"
#include "platform/system/XdgDirectories.h"
#include "platform/text/StringMatching.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"

namespace lq {

namespace {

// "A", "A and B", "A, B and C"; a long list names its first few and counts the rest.
std::string namesInWords(const std::vector<std::string>& names) { return hostTextList(names, 8); }

// [SECTION] Completing a name

// What a typed name comes to in a list: the entry it names, the name itself
// when it names none (a new one, as the form makes it), or why neither.
struct NameChoice {
  std::string name;
  bool listed = false;
  std::string refusal;  // "" when `name` holds
};

// A name typed in full (exactly, or but for case) is that entry; else the
// one entry that begins with it (ignoring case and accents, as the screen
// hosts' candidates do). Several are a question only the person can answer:
// they are named, never one guessed. `what` is the list's English name
// ("payee"), and each list's sentences are texts of their own, as a
// translation may decline the noun.
NameChoice chooseName(const std::vector<std::string>& entries, const std::string& typed, const std::string& what) {
  std::vector<std::string> distinct;
  auto add = [&](const std::string& entry) {
    if (std::find(distinct.begin(), distinct.end(), entry) == distinct.end()) distinct.push_back(entry);
  };
  if (std::find(entries.begin(), entries.end(), typed) != entries.end()) return {typed, true, {}};
  // An entry equal but for case also begins with the typed text, so only
  // those that begin with it are compared whole.
  const std::vector<std::uint32_t> beginning = positionsBeginningWith(entries, typed);
  for (std::uint32_t position : beginning)
    if (equalsIgnoringCase(std::string_view(entries[position]), std::string_view(typed))) add(entries[position]);
  if (distinct.empty())
    for (std::uint32_t position : beginning) add(entries[position]);
  if (distinct.size() == 1) return {distinct.front(), true, {}};
  if (distinct.empty()) return {typed, false, {}};
  return {{}, false, hostText("the " + what + " \"%1\" matches %2", {typed, namesInWords(distinct)})};
}

// [SECTION] Entering the line into the form

// The form of a started host, filled in by the gestures a person would make.
// Each step answers "" or why the entry cannot be made as written.
class EntryForm {
 public:
  explicit EntryForm(ExtensionHost& host) : host_(host) {}

  template <class T>
  T* control(const char* name) const {
    return dynamic_cast<T*>(host_.window().viewWithIdentifier(name));
  }
  bool shown(const char* name) const {
    View* view = host_.window().viewWithIdentifier(name);
    return view != nullptr && !view->isHiddenOrHasHiddenAncestor();
  }
  std::string text(const char* name) const {
    auto* field = control<TextField>(name);
    return field != nullptr ? field->stringValue() : std::string();
  }

  // Whether `typed` names an account of the pop-up, as chooseAccount would take it.
  bool namesAccount(const std::string& typed) const {
    auto* button = control<PopUpButton>("singleAccountPopUpButton");
    return button != nullptr && chooseName(button->itemTitles(), typed, "account").listed;
  }

  // The pop-up's account the typed name names: an account cannot be made here.
  std::string chooseAccount(const char* popUp, const std::string& typed) {
    auto* button = control<PopUpButton>(popUp);
    std::vector<std::string> titles = button != nullptr ? button->itemTitles() : std::vector<std::string>();
    if (titles.empty()) return hostText("there are no accounts yet: add them in the main application");
    NameChoice choice = chooseName(titles, typed, "account");
    if (!choice.refusal.empty()) return choice.refusal;
    if (!choice.listed)
      return hostText("no account is named \"%1\"; the accounts are %2", {typed, namesInWords(titles)});
    return gesture(host_.choosePopUpItem(popUp, choice.name));
  }

  // The typed name into a suggestion box: the list's entry it names, chosen
  // from the list, or a new name typed whole.
  std::string enterName(const char* box, const std::string& typed, const std::string& what) {
    if (!shown(box)) return hostText("this form has no " + what);
    auto* combo = control<ComboBox>(box);
    if (combo == nullptr) return hostText("this form has no " + what);
    NameChoice choice = chooseName(combo->objectValues(), typed, what);
    if (!choice.refusal.empty()) return choice.refusal;
    if (std::string problem = gesture(host_.focus(box)); !problem.empty()) return problem;
    std::string problem =
        choice.listed ? gesture(host_.chooseListEntry(box, choice.name)) : gesture(host_.paste(choice.name));
    if (!problem.empty()) return problem;
    // Completion must not have turned a new name into another one.
    if (combo->stringValue() != choice.name)
      return hostText("the " + what + " \"%1\" became \"%2\" in the form", {choice.name, combo->stringValue()});
    return {};
  }

  std::string enterAmount(std::string amount) {
    // A trailing "=" only asks for the evaluation that leaving the field makes.
    if (amount.ends_with('=')) amount.pop_back();
    if (std::string problem = gesture(host_.focus("sourceAmountTextField")); !problem.empty()) return problem;
    if (std::string problem = gesture(host_.type(amount)); !problem.empty()) return problem;
    // The field drops what no amount holds; then the amount is not what was written.
    if (text("sourceAmountTextField") != amount) return hostText("not an amount: \"%1\"", {amount});
    return {};
  }

  // The date, the notes and the cleared box are in the extra options.
  std::string openExtraOptions() {
    if (shown("datePicker")) return {};
    return gesture(host_.click("dateNotesButton"));
  }

  std::string enterDate(const std::string& word) {
    if (std::string problem = openExtraOptions(); !problem.empty()) return problem;
    return gesture(host_.pickTypedDate("datePicker", word));
  }

  std::string enterNotes(const std::string& notes) {
    if (std::string problem = openExtraOptions(); !problem.empty()) return problem;
    if (std::string problem = gesture(host_.focus("notesTextField")); !problem.empty()) return problem;
    if (std::string problem = gesture(host_.paste(notes)); !problem.empty()) return problem;
    if (text("notesTextField") != notes) return hostText("the notes \"%1\" cannot be typed into the form", {notes});
    return {};
  }

  std::string setCleared(bool cleared) {
    if (std::string problem = openExtraOptions(); !problem.empty()) return problem;
    // The box shows only where the shared defaults show the cleared state.
    if (!shown("clearedCheckBoxButton"))
      return hostText(
          "this form does not show the cleared state (the shared default pendingStatusShouldBeDisplayed is off)");
    auto* box = control<Button>("clearedCheckBoxButton");
    if (box == nullptr || (box->state() != 0) == cleared) return {};
    return gesture(host_.click("clearedCheckBoxButton"));
  }

  // Done, when the form lets the person press it; else the status line's reason.
  std::string pressDone() {
    auto* done = control<Button>("doneButton");
    if (done != nullptr && !done->isEnabled()) {
      std::string reason = host_.status().line().text;
      return reason.empty() ? hostText("Done is disabled") : reason;
    }
    return gesture(host_.click("doneButton"));
  }

 private:
  static std::string gesture(const Outcome& outcome) { return outcome.error; }
  ExtensionHost& host_;
};

// Every field of the line into the opened form, in the order the form needs:
// the type and accounts first (they choose the lists and the conversion), the
// amount left for the next field (which evaluates and converts it), then the
// names, the payee before the category (whose default it sets), the extra options.
std::string enterLine(EntryForm& form, ExtensionHost& host, const EntryLine& line) {
  std::string problem;
  if (line.transfer() || line.income) problem = host.chooseSegment("segmentControl", line.transfer() ? 2 : 1).error;
  if (problem.empty() && line.account) problem = form.chooseAccount("singleAccountPopUpButton", *line.account);
  if (problem.empty() && line.transfer()) problem = form.chooseAccount("fromAccountPopUpButton", *line.from);
  if (problem.empty() && line.transfer()) problem = form.chooseAccount("toAccountPopUpButton", *line.to);
  if (problem.empty()) problem = form.enterAmount(line.amount);
  if (problem.empty()) problem = host.focus("descriptionComboBox").error;
  if (problem.empty() && !line.description.empty())
    problem = form.enterName("descriptionComboBox", line.description, "description");
  if (problem.empty() && line.payee) problem = form.enterName("payeeComboBox", *line.payee, "payee");
  if (problem.empty() && line.category) problem = form.enterName("categoryComboBox", *line.category, "category");
  if (problem.empty() && line.tag) {
    problem = form.shown("tagComboBox")
                  ? form.enterName("tagComboBox", *line.tag, "tag")
                  : hostText("this form has no tags (the shared default tagsEnabledToUse is off)");
  }
  if (problem.empty() && line.date) problem = form.enterDate(*line.date);
  if (problem.empty() && line.notes) problem = form.enterNotes(*line.notes);
  if (problem.empty() && line.cleared) problem = form.setCleared(*line.cleared);
  return problem;
}

// The name of the file standard output goes to, when it is a regular file
// that holds nothing yet: the shell made it for this command.
std::optional<std::string> freshOutputFile() {
  struct stat output {};
  if (::fstat(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode) || output.st_size != 0) return std::nullopt;
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/fd/1", error);
  if (error) return std::nullopt;
  return path.filename().string();
}

// [SECTION] The record of the last entry added
//
// ${XDG_STATE_HOME}/<app group>/last-add.json, 0600: the widget's own record
// of the save (enough to take it back with every check), and when it was
// made, on the clock since boot (wall time can be set back) with the boot it
// belongs to, and in wall time for a person reading the file.

std::optional<std::filesystem::path> recordPath() {
  auto state = xdgStateHome();
  if (!state) return std::nullopt;
  return *state / AppGroupSuiteName / "last-add.json";
}

std::string bootIdentifier() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

std::int64_t microsecondsSinceBoot() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The directories up to the record, made 0700 where missing.
bool makePrivateDirectories(const std::filesystem::path& dir) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return true;
  if (!makePrivateDirectories(dir.parent_path())) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Written whole under a temporary name and renamed into place, so that an
// undo never reads half a record. Answers why not, or "".
std::string keepRecord(const std::string& save) {
  std::optional<std::filesystem::path> path = recordPath();
  if (!path) return hostText("no home folder was found");
  if (!makePrivateDirectories(path->parent_path())) return std::strerror(errno);
  nlohmann::json record = {{"save", save},
                           {"boot", bootIdentifier()},
                           {"savedSinceBoot", microsecondsSinceBoot()},
                           {"savedAt", dateToStoreText(currentDate())}};
  const std::filesystem::path temporary = path->parent_path() / (".last-add." + randomHex(8) + ".tmp");
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::strerror(errno);
  const std::string bytes = record.dump() + "\n";
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path->c_str()) != 0) {
    std::string problem = std::strerror(errno);
    ::unlink(temporary.c_str());
    return problem;
  }
  return {};
}

void forgetRecord() {
  if (std::optional<std::filesystem::path> path = recordPath()) ::unlink(path->c_str());
}

// The record, taken away under its name first, so that of two undos at once
// only one finds it. Nothing when there is none.
std::optional<std::string> takeRecord() {
  std::optional<std::filesystem::path> path = recordPath();
  if (!path) return std::nullopt;
  const std::filesystem::path taken = path->parent_path() / (".last-add." + std::to_string(::getpid()) + ".taken");
  if (::rename(path->c_str(), taken.c_str()) != 0) return std::nullopt;
  std::string bytes;
  int fd = ::open(taken.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < (1u << 20);)
      bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  }
  ::unlink(taken.c_str());
  return bytes;
}

// [SECTION] add

const std::string_view addUsage =
    "Usage: lq-widget add [--account NAME] [--category NAME] [--notes TEXT] [--cleared|--pending]\n"
    "                     [--] AMOUNT [DESCRIPTION...] [@PAYEE] [#TAG] [FROM '>' TO] [DATE]\n"
    "  or:  lq-widget undo\n"
    "For example: lq-widget add 12.50 Lunch @SuperMart yesterday\n"
    "More in lq-widget --help and docs/add.md.\n";

// Both commands write and post a notice over the session bus: its connection
// is made while the widget starts, rather than from the opening of the form.
// The queue is closed at once, so that its thread goes on to the next queue.
void connectToTheBusMeanwhile() {
  SerialQueue queue("bus connection");
  queue.async([] { Workspace::sharedWorkspace().prepare(); });
}

// The store, likewise: its file opened, the schema read and the connection the
// save reads back through made while the layout loads. The form's opening then
// finds the store open (LQDataCloudController keeps it), and waits for this
// under the controller's lock if it comes first. The command waits for it
// before it ends, since the controller is torn down at exit; its queue is
// closed at once, as above.
class StoreOpenedMeanwhile {
 public:
  StoreOpenedMeanwhile() {
    SerialQueue queue("store opening");
    queue.async([opened = std::make_shared<std::promise<void>>(std::move(opened_))] {
      if (auto context = LQDataCloudController::sharedManager().managedObjectContext())
        if (const auto& store = context->persistentStore()) store->prepareReadBack();
      opened->set_value();
    });
  }
  ~StoreOpenedMeanwhile() { wait(); }
  void wait() const { done_.wait(); }
  StoreOpenedMeanwhile(const StoreOpenedMeanwhile&) = delete;
  StoreOpenedMeanwhile& operator=(const StoreOpenedMeanwhile&) = delete;

 private:
  std::promise<void> opened_;
  std::future<void> done_ = opened_.get_future();
};

// Ends the process once the entry is durable and said, leaving what it built
// to the kernel as a killed process's is left, which the store is made to
// outlive (docs/reliability.md): tearing it down piece by piece took 0.8 ms
// of a 6.9 ms one-line entry (the store's connections closed,
// their empty log and its index removed, for the next opening to make again;
// the form's views and the bus connection freed). The store's opening has
// ended before: it must not be cut off in the middle of a write.
[[noreturn]] void endAfterSaying(const StoreOpenedMeanwhile& storeOpening) {
  storeOpening.wait();
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}

int refuseUsage(const std::string& message) {
  std::cerr << "lq-widget add: " << message << "\n\n" << addUsage;
  return 64;
}

// What the command heard from the widget: the reports a save and an undo end with.
struct Heard {
  std::optional<WidgetStatus> outcome;
  bool listening = false;  // from Done on: what came before is no outcome of this entry
};

}  // namespace

int runAddCommand(const std::vector<std::string>& arguments) {
  ParsedEntryLine parsed = parseEntryLine(arguments);
  if (std::holds_alternative<EntryLineHelp>(parsed)) {
    std::cout << addUsage;
    return 0;
  }
  if (const auto* refusal = std::get_if<EntryLineRefusal>(&parsed)) {
    if (refusal->usage) return refuseUsage(refusal->reason);
    std::cerr << "lq-widget add: " << hostText("Not saved: %1", {refusal->reason}) << '\n';
    return 2;
  }
  const EntryLine& line = std::get<EntryLine>(parsed);

  TerminationSignals::install();
  // The store first: the form waits for it sooner than Done waits for the bus.
  const StoreOpenedMeanwhile storeOpening;
  connectToTheBusMeanwhile();
  std::string error;
  std::unique_ptr<ExtensionHost> host = ExtensionHost::start(HostOptions{}, ClassRegistry::shared(), error);
  if (!host) {
    std::cerr << "lq-widget add: " << error << '\n';
    return 1;
  }
  Heard heard;
  host->status().setListener([&heard](const WidgetStatus& status) {
    using Kind = WidgetStatus::Kind;
    // Said at once, as the script host says it: a kept file set aside, an entry not kept.
    if (status.kind == Kind::NotSaved || status.kind == Kind::NotKept)
      std::cerr << "lq-widget add: " << status.text << std::endl;
    if (heard.listening && (status.kind == Kind::Saved || status.kind == Kind::NotSaved)) heard.outcome = status;
  });

  EntryForm form(*host);
  auto refuse = [&](const std::string& reason) {
    std::cerr << "lq-widget add: " << hostText("Not saved: %1", {reason}) << '\n';
    return 2;
  };
  if (Outcome opened = host->click("addNewTransactionButton"); !opened.ok()) return refuse(opened.error);
  // An entry an earlier save did not store comes back at the opening: it is
  // the person's to save or throw away, never to be mixed with this line.
  if (std::string kept = form.text("sourceAmountTextField"); !kept.empty()) {
    std::string named = form.text("descriptionComboBox");
    return refuse(hostText(
        "an entry that was not saved before waits in the form (%1); open the widget to save it or throw it away, "
        "then add again",
        {kept + (named.empty() ? "" : " \u00b7 " + named)}));
  }
  // "add 100 Checking > Savings" unquoted: the shell took the arrow, sent the
  // output to a new file named after the second account and left the first
  // as the description of an expense. That is refused, never saved.
  if (!line.transfer() && !line.description.empty()) {
    const std::string last = line.description.substr(line.description.rfind(' ') + 1);
    std::optional<std::string> file = freshOutputFile();
    if (file && form.namesAccount(*file) && form.namesAccount(last))
      return refuse(hostText(
          "the shell sent the output into a new file \"%1\" (remove it): for a transfer, quote its arrow: %2 '>' %1",
          {*file, last}));
  }
  if (std::string problem = enterLine(form, *host, line); !problem.empty()) return refuse(problem);
  // Asked to end before Done: nothing is saved, as a script stops before its next line.
  if (int signal = TerminationSignals::received(); signal != 0) return 128 + signal;
  heard.listening = true;
  if (std::string problem = form.pressDone(); !problem.empty()) return refuse(problem);
  const bool idle = host->waitUntilIdle();
  if (int signal = TerminationSignals::received(); signal != 0) return 128 + signal;
  if (!idle) {
    std::cerr << "lq-widget add: " << hostText("the save did not finish within 30 seconds") << '\n';
    return 3;
  }
  if (!heard.outcome)
    return refuse(host->status().line().text.empty() ? hostText("Done took no entry") : host->status().line().text);
  if (heard.outcome->kind != WidgetStatus::Kind::Saved) {
    // Said above; a save refused ends the offer to take the last one back, as on the status line.
    forgetRecord();
    return 3;
  }
  std::cout << heard.outcome->text << std::endl;
  const std::string save = host->controller().saveToUndo();
  std::string problem = save.empty() ? hostText("the widget kept no record of it") : keepRecord(save);
  if (!problem.empty()) {
    // An older record must not stand for this save.
    forgetRecord();
    std::cerr << "lq-widget add: " << hostText("it cannot be undone with lq-widget undo: %1", {problem}) << '\n';
  }
  endAfterSaying(storeOpening);
}

// [SECTION] undo

int runUndoCommand(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) {
    if (arguments.front() == "--help") {
      std::cout << addUsage;
      return 0;
    }
    std::cerr << "lq-widget undo: " << hostText("unknown argument '%1'", {arguments.front()}) << "\n\n" << addUsage;
    return 64;
  }
  auto notUndone = [](const std::string& reason) {
    std::cerr << "lq-widget undo: " << hostText("Not undone: %1", {reason}) << '\n';
    return 2;
  };
  std::optional<std::string> bytes = takeRecord();
  if (!bytes) return notUndone(hostText("lq-widget add saved nothing to take back"));
  nlohmann::json record = nlohmann::json::parse(*bytes, nullptr, false);
  const bool readable = record.is_object() && record.value("save", nlohmann::json()).is_string() &&
                        record.value("boot", nlohmann::json()).is_string() &&
                        record.value("savedSinceBoot", nlohmann::json()).is_number_integer();
  if (!readable) return notUndone(hostText("the record of the last entry added could not be read"));
  // The status line's window, across processes: the same boot, and less than its ten seconds since.
  const auto since = std::chrono::microseconds(microsecondsSinceBoot() - record["savedSinceBoot"].get<std::int64_t>());
  if (record["boot"].get<std::string>() != bootIdentifier() || since < std::chrono::microseconds::zero() ||
      since >= StatusModel::UndoWindow)
    return notUndone(hostText("the ten seconds to take it back ran out"));

  TerminationSignals::install();
  // The store first: the form waits for it sooner than Done waits for the bus.
  const StoreOpenedMeanwhile storeOpening;
  connectToTheBusMeanwhile();
  std::string error;
  std::unique_ptr<ExtensionHost> host = ExtensionHost::start(HostOptions{}, ClassRegistry::shared(), error);
  if (!host) {
    std::cerr << "lq-widget undo: " << error << '\n';
    return 1;
  }
  Heard heard{std::nullopt, true};
  host->status().setListener([&heard](const WidgetStatus& status) {
    using Kind = WidgetStatus::Kind;
    if (status.kind == Kind::NotSaved) std::cerr << "lq-widget undo: " << status.text << std::endl;
    if (status.kind == Kind::Undone || status.kind == Kind::NotUndone) heard.outcome = status;
  });
  if (!host->controller().adoptSaveToUndo(record["save"].get<std::string>()))
    return notUndone(hostText("the record of the last entry added could not be read"));
  if (!host->controller().undoLastSave()) return notUndone(hostText("there is nothing to take back"));
  const bool idle = host->waitUntilIdle();
  if (int signal = TerminationSignals::received(); signal != 0) return 128 + signal;
  if (!idle) return notUndone(hostText("the store did not answer within 30 seconds"));
  if (!heard.outcome) return notUndone(hostText("the widget said nothing of it"));
  if (heard.outcome->kind != WidgetStatus::Kind::Undone) {
    std::cerr << "lq-widget undo: " << heard.outcome->text << '\n';
    return 2;
  }
  std::cout << heard.outcome->text << std::endl;
  endAfterSaying(storeOpening);
}

}  // namespace lq
