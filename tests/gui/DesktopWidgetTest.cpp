// The desktop host with the widget's own controller on a demo store: the road
// of one transaction by keyboard into the SQLite file and onto the bus, a
// transfer with conversion by mouse and keyboard, the candidate strip, the
// window's height per mode, with a screenshot of every mode, and a save the
// store refuses, told on the status line.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "hosts/gui/ControlWidgets.h"
#include "hosts/gui/DateEdit.h"
#include "hosts/gui/Look.h"
#include "hosts/gui/StatusLine.h"
#include "lq/Identifiers.h"
#include "platform/text/Numbers.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/ChildProcess.h"
#include "widget/controller/WidgetClasses.h"

using namespace lq;
using namespace lq::gui;
using namespace lq::gui::test;

namespace {

const QString storeTool = QStringLiteral(LQ_BINARY_DIR "/bin/lq-store");
const QString screenshotDir = QStringLiteral(LQ_BINARY_DIR "/screenshots");

// lq-store as a child process. Started with fork and exec rather than
// QProcess, whose child shares the parent's memory until exec: the thread
// sanitizer cannot follow such a child and then reports races that are none.
std::unique_ptr<lq::test::ChildProcess> startStore(const QStringList& arguments) {
  std::vector<std::string> argv{storeTool.toStdString()};
  for (const QString& argument : arguments) argv.push_back(argument.toStdString());
  return std::make_unique<lq::test::ChildProcess>(argv, lq::test::ChildOptions{{}, {}, lq::test::ChildStream::Pipe});
}

QString runStore(const QStringList& arguments) {
  auto process = startStore(arguments);
  std::string output;
  while (auto line = process->readLine(std::chrono::seconds(60))) output += *line + "\n";
  if (process->wait(std::chrono::seconds(60)) != 0) {
    std::string errors;
    while (auto line = process->readErrorLine(std::chrono::seconds(1))) errors += *line + "\n";
    qWarning("lq-store %s: %s", qPrintable(arguments.join(' ')), errors.c_str());
    return {};
  }
  return QString::fromStdString(output);
}

QJsonArray transactions() {
  return QJsonDocument::fromJson(runStore({"list", "transactions", "--json"}).toUtf8()).array();
}

// The store's transactions whose fields all have the given values; a linked record compares by its name.
int countTransactions(const QJsonObject& match) {
  int found = 0;
  for (const QJsonValue value : transactions()) {
    QJsonObject row = value.toObject();
    bool all = true;
    for (auto it = match.begin(); it != match.end(); ++it) {
      QJsonValue field = row.value(it.key());
      if (field.isObject()) field = field.toObject().value("name");
      all = all && field == it.value();
    }
    if (all) ++found;
  }
  return found;
}

}  // namespace

class DesktopWidgetTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  std::unique_ptr<Session> session_;

  DesktopWindow& window() { return *session_->window; }
  // A key as a person presses it: to whatever has Qt's focus.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window();
    QTest::keyClick(target, key, modifiers);
  }
  void type(const QString& text) { typeText(QApplication::focusWidget(), text); }
  void click(const char* name) {
    QWidget* widget = window().widgetFor(name);
    QVERIFY2(widget != nullptr && widget->isVisible(), name);
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  // Chooses `title` in a pop-up button the way a mouse does: open its menu, click the entry.
  void choosePopUp(const char* name, const QString& title) {
    auto* box = qobject_cast<QComboBox*>(window().widgetFor(name));
    QVERIFY(box != nullptr && box->isVisible());
    int index = box->findText(title);
    QVERIFY2(index >= 0, qPrintable(title));
    box->showPopup();
    QAbstractItemView* list = box->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(index, 0)).center());
  }
  void screenshot(const QString& mode) {
    QDir().mkpath(screenshotDir);
    QCoreApplication::processEvents();  // pending layout requests (the strip's chips)
    QVERIFY(window().grab().save(screenshotDir + "/" + mode + ".png"));
  }
  // Where the keys go: the field being edited, else the control holding the keyboard focus.
  std::string focusName() {
    std::string edited = editedName(*session_);
    if (!edited.empty()) return edited;
    Control* control = window().keyFocusControl();
    return control != nullptr ? control->identifier() : std::string();
  }
  QDate pickedDay() {
    Date date = session_->view<DatePicker>("datePicker")->dateValue();
    auto ms = std::chrono::floor<std::chrono::milliseconds>(date).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms).date();
  }
  std::string controllerValue(const std::string& name) {
    StateMap state;
    session_->host->controller().describeState(state);
    for (const auto& [key, value] : state) {
      if (key == name && std::holds_alternative<std::string>(value)) return std::get<std::string>(value);
    }
    return {};
  }
  std::string viewMode() {
    StateMap state;
    session_->host->controller().describeState(state);
    for (const auto& [key, value] : state) {
      if (key == "viewMode" && std::holds_alternative<std::int64_t>(value))
        return std::to_string(std::get<std::int64_t>(value));
    }
    return {};
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    useTemporaryHome(home_);
    QVERIFY(!runStore({"demo"}).isEmpty());
    registerWidgetClasses(ClassRegistry::shared());
  }
  void init() {
    session_ = startSession("");
    QVERIFY(session_ != nullptr);
  }
  void cleanup() {
    if (session_) session_->host->waitUntilIdle();
    session_.reset();
  }

  void roadOfOneTransaction() {
    auto listener = startStore({"listen", "--count", "1", "--timeout", "60"});
    QVERIFY(listener->started());
    bool listening = false;
    while (!listening) {
      auto line = listener->readErrorLine(std::chrono::seconds(10));
      QVERIFY(line.has_value());
      listening = line->find("listening") != std::string::npos;
    }

    const qsizetype before = transactions().size();
    press(Qt::Key_Return);  // the collapsed widget opens from the keyboard
    QCOMPARE(editedName(*session_), std::string("sourceAmountTextField"));
    type("12+3");
    press(Qt::Key_Tab);
    QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QStringLiteral("15"));
    QCOMPARE(editedName(*session_), std::string("descriptionComboBox"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(editedName(*session_), std::string("payeeComboBox"));
    type("SuperMart");
    press(Qt::Key_Return);
    QTRY_COMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));
    QVERIFY(session_->host->waitUntilIdle());

    QCOMPARE(listener->wait(std::chrono::seconds(30)), std::optional<int>(0));
    std::string heard;
    while (auto line = listener->readLine(std::chrono::seconds(1))) heard += *line + "\n";
    QVERIFY(heard.find("LQ Completed Transaction Widget") != std::string::npos);
    QCOMPARE(countTransactions({{"amount", "15"}, {"payee", "SuperMart"}, {"category", "Groceries"}}), 1);
    QVERIFY(window().widgetFor("addNewTransactionButton")->isVisible());

    // Collapsing took the focus from the hidden form: Right lays out nothing,
    // and Return opens a fresh form rather than saving again, after Done as
    // after Cancel.
    QCOMPARE(editedName(*session_), std::string());
    press(Qt::Key_Right);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));
    press(Qt::Key_Return);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QString());
    type("7");
    click("cancelButton");
    press(Qt::Key_Return);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    QVERIFY(session_->host->waitUntilIdle());
    QCOMPARE(transactions().size(), before + 1);
  }

  void transferWithConversionByMouseAndKeyboard() {
    click("addNewTransactionButton");
    // Right, Right in the amount field: expense → income → transfer.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("3"));
    choosePopUp("fromAccountPopUpButton", "Checking");
    choosePopUp("toAccountPopUpButton", "US Card");
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("4"));
    QVERIFY(window().widgetFor("destinationAmountTextField")->isVisible());
    QCOMPARE(qobject_cast<QLabel*>(window().widgetFor("sourceCurrencyLabel"))->text(), QStringLiteral("EUR"));
    QCOMPARE(qobject_cast<QLabel*>(window().widgetFor("destinationCurrencyLabel"))->text(), QStringLiteral("USD"));

    QTest::mouseClick(window().fieldFor("sourceAmountTextField"), Qt::LeftButton);
    type("92");
    press(Qt::Key_Tab);
    QCOMPARE(editedName(*session_), std::string("destinationAmountTextField"));
    QVERIFY(!window().fieldFor("destinationAmountTextField")->text().isEmpty());  // converted
    press(Qt::Key_Tab);
    type("Card top-up");
    click("doneButton");
    QVERIFY(session_->host->waitUntilIdle());
    QCOMPARE(countTransactions({{"type", "transfer"}, {"amount", "92"}, {"description", "Card top-up"}}), 1);
  }

  void candidateStripOffersAndApplies() {
    click("addNewTransactionButton");
    CandidateStrip* strip = window().candidateStrip();
    QVERIFY(!strip->isVisible());  // the amount field is no suggestion box
    // The window's height without its status line, which grows when a report wraps
    // (committing a payee offers As last time, a longer line beside its chip).
    auto heightAboveStatus = [this] { return window().height() - window().statusLine()->height(); };
    const int height = heightAboveStatus();
    auto chips = [strip] {
      QStringList texts;
      for (QPushButton* chip : strip->chips()) texts << chip->text();
      return texts;
    };
    // The terminal's candidates at every keystroke, from the first focus of the first form on.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(editedName(*session_), std::string("payeeComboBox"));
    QCOMPARE(chips(), QStringList({"ACME Corp", "Caf\u00e9 Luna", "City Transit", "Shell", "SuperMart"}));
    type("S");  // completes to Shell: the alternatives are what begins with "S"
    QCOMPARE(chips(), QStringList({"Shell", "SuperMart"}));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(editedName(*session_), std::string("descriptionComboBox"));
    QVERIFY(strip->isVisible());
    QCOMPARE(heightAboveStatus(), height);  // the strip's room was kept while it was hidden
    type("we");
    press(Qt::Key_Backspace);  // the completed tail
    QVERIFY(!strip->chips().empty());
    QPushButton* chip = strip->chips().front();
    QString candidate = chip->text();
    QVERIFY(candidate.startsWith(QLatin1String("we"), Qt::CaseInsensitive));
    screenshot("expense-candidates");
    QTest::mouseClick(chip, Qt::LeftButton);
    QCOMPARE(window().fieldFor("descriptionComboBox")->text(), candidate);
    QCOMPARE(window().fieldFor("descriptionComboBox")->cursorPosition(), candidate.size());
    QCOMPARE(QApplication::focusWidget(), window().fieldFor("descriptionComboBox"));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(editedName(*session_), std::string("sourceAmountTextField"));
    QVERIFY(!strip->isVisible());
    QCOMPARE(heightAboveStatus(), height);
  }

  void windowHeightPerModeWithScreenshots() {
    // The window is the form, the candidate strip's room while the form is
    // open, and the status line: as high as the model's layout makes it, mode by mode.
    auto check = [this](const QString& mode) {
      int strip = mode == "collapsed" ? 0 : CandidateStrip::stripHeight;
      QCOMPARE(window().height(), window().formHeight() + strip + window().statusLine()->lineHeight());
      screenshot(mode);
    };
    auto segment = [this](int index) {
      auto* bar = qobject_cast<SegmentBar*>(window().widgetFor("segmentControl"));
      QVERIFY(bar != nullptr);
      QTest::mouseClick(bar->buttons().at(static_cast<std::size_t>(index)), Qt::LeftButton);
    };
    QCOMPARE(window().formHeight(), 41);
    check("collapsed");
    click("addNewTransactionButton");
    int expense = window().formHeight();
    check("expense");
    segment(1);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("2"));
    QCOMPARE(window().formHeight(), expense);
    check("income");
    segment(2);
    choosePopUp("fromAccountPopUpButton", "Checking");
    choosePopUp("toAccountPopUpButton", "Savings");
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("3"));
    int transfer = window().formHeight();
    check("transfer");
    choosePopUp("toAccountPopUpButton", "US Card");
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("4"));
    QCOMPARE(window().formHeight(), transfer + 37);  // the second amount's row
    check("transfer-conversion");
    segment(0);
    click("dateNotesButton");
    QVERIFY(window().widgetFor("datePicker")->isVisible());
    QVERIFY(window().formHeight() > expense);
    check("expense-extra-options");
    click("cancelButton");
    QCOMPARE(window().formHeight(), 41);
    QCOMPARE(window().height(), 41 + window().statusLine()->lineHeight());
  }

  void aRefusedSaveIsShownUntilTheFormOpensAgain() {
    // Another program holds the store's write lock past the widget's busy timeout (5 s).
    const std::string store =
        home_.path().toStdString() + "/data/" + std::string(AppGroupSuiteName) + "/LQToday.sqlite";
    lq::test::ChildProcess holder({"sqlite3", store},
                                  lq::test::ChildOptions{{}, lq::test::ChildStream::Pipe, lq::test::ChildStream::Null});
    QVERIFY(holder.writeLine("BEGIN IMMEDIATE;") && holder.writeLine("SELECT 'locked';"));
    QCOMPARE(holder.readLine(std::chrono::seconds(30)), std::optional<std::string>("locked"));

    StatusLine* status = window().statusLine();
    const int collapsed = window().height();
    click("addNewTransactionButton");
    type("42");
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(editedName(*session_), std::string("payeeComboBox"));
    type("Lockshop");
    press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!status->text().isEmpty(), 60000);
    QVERIFY2(status->text().startsWith(QLatin1String("Not saved: the store is busy")), qPrintable(status->text()));
    QVERIFY(status->isVisible());
    // The reason is longer than the collapsed window is wide: it wraps, whole, and the window grows to show it.
    QCOMPARE(status->shownLines().join(' '), status->text());
    QCOMPARE(window().height(), collapsed - status->lineHeight() + status->heightForWidth(window().width()));
    screenshot("not-saved");

    QVERIFY(holder.writeLine("COMMIT;"));
    holder.closeInput();
    QCOMPARE(holder.wait(std::chrono::seconds(30)), std::optional<int>(0));
    // Opening the form brings the entry back and clears the line.
    press(Qt::Key_Return);
    QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QStringLiteral("42"));
    QCOMPARE(window().fieldFor("payeeComboBox")->text(), QStringLiteral("Lockshop"));
    QCOMPARE(status->text(), QString());
  }

  // The line under the widget: the account's currency in the amount, what was
  // saved with Undo, its result, and Restore after Cancel.
  void statusLineOffersUndoAndRestore() {
    StatusLine* status = window().statusLine();
    click("addNewTransactionButton");
    auto* currency = window().fieldFor("sourceAmountTextField")->findChild<QLabel*>(QStringLiteral("annotation"));
    QVERIFY(currency != nullptr && currency->isVisible());
    QCOMPARE(currency->text(), QStringLiteral("EUR"));
    type("18.9");
    press(Qt::Key_Tab);
    type("Lunch");
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Saved: 18.90 EUR \u00b7 Lunch \u00b7 Checking"), 30000);
    QVERIFY(status->offerButton()->isVisible());
    QCOMPARE(status->offerButton()->text(), QStringLiteral("Undo"));
    screenshot("saved-undo");
    QTest::mouseClick(status->offerButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Undone: 18.90 EUR \u00b7 Lunch \u00b7 Checking"), 30000);
    QVERIFY(!status->offerButton()->isVisible());

    press(Qt::Key_Return);
    type("7");
    press(Qt::Key_Escape);
    QTRY_COMPARE(status->text(), QStringLiteral("Entry discarded: 7.00 EUR \u00b7 Checking"));
    QCOMPARE(status->offerButton()->text(), QStringLiteral("Restore"));
    QTest::mouseClick(status->offerButton(), Qt::LeftButton);
    QTRY_COMPARE(window().fieldFor("sourceAmountTextField")->text(), QStringLiteral("7"));
  }

  // By keyboard alone: a new form after a save shows its own state with the
  // Undo still offered; Ctrl+Z in its field takes back the typing, the offer
  // is a stop of the key order, and with nothing typed Ctrl+Z is the offer.
  void undoAndRestoreByKeyboard() {
    StatusLine* status = window().statusLine();
    QPushButton* offer = status->offerButton();
    auto* done = qobject_cast<QPushButton*>(window().widgetFor("doneButton"));
    const qsizetype before = transactions().size();
    press(Qt::Key_Return);
    type("4");
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Saved: 4.00 EUR \u00b7 Checking"), 30000);
    press(Qt::Key_Return);
    QVERIFY(!done->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("Enter an amount"));
    QVERIFY(offer->isVisible());
    QVERIFY(offer->toolTip().contains(QLatin1String("Ctrl+Z")));
    screenshot("new-form-after-save");

    type("55");
    press(Qt::Key_Backspace);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QStringLiteral("55"));
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QStringLiteral("5"));
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QString());
    QVERIFY(offer->isVisible());  // the typing went, the save stayed
    QCOMPARE(transactions().size(), before + 1);

    // Shift-Tab back from the first control reaches the offer; Tab goes on to the first control.
    for (int i = 0; i < 3; ++i) press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), offer);
    press(Qt::Key_Down);  // arrows leave the focus where it is
    QCOMPARE(QApplication::focusWidget(), offer);
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), std::string("segmentControl"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Undone: 4.00 EUR \u00b7 Checking"), 30000);
    QCOMPARE(transactions().size(), before);

    // After Cancel, Restore comes before any new form: Tab reaches it, Ctrl+Z takes it.
    for (int i = 0; i < 3; ++i) press(Qt::Key_Tab);
    QCOMPARE(focusName(), std::string("sourceAmountTextField"));
    type("9");
    press(Qt::Key_Escape);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));
    QTRY_VERIFY(offer->isVisible());
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), offer);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QStringLiteral("9"));
  }

  // A description committed with no amount: the chip at the status line's
  // end offers it, Ctrl+L takes it from the field being edited, and a click
  // on the chip takes it and leaves the focus in that field.
  void asLastTimeByCtrlLAndByTheChip() {
    QPushButton* chip = window().lastTimeChip();
    for (bool byKey : {true, false}) {
      press(Qt::Key_Return);
      QCOMPARE(editedName(*session_), std::string("sourceAmountTextField"));
      QVERIFY(!chip->isVisible());
      press(Qt::Key_Tab);
      type("Weekly shopping");
      press(Qt::Key_Tab);
      QCOMPARE(editedName(*session_), std::string("categoryComboBox"));
      QCOMPARE(window().statusLine()->text(),
               QStringLiteral("As last time: 91.12 EUR \u00b7 Checking \u00b7 Groceries - Food \u00b7 SuperMart "
                              "\u00b7 Personal"));
      QVERIFY(chip->isVisible());
      QCOMPARE(chip->text(), QStringLiteral("As last time"));
      // Beside the line, not over it.
      QVERIFY(chip->geometry().left() >= window().statusLine()->geometry().right());
      if (byKey) {
        screenshot("as-last-time");
        press(Qt::Key_L, Qt::ControlModifier);
      } else {
        QTest::mouseClick(chip, Qt::LeftButton);
      }
      QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QStringLiteral("91.12"));
      QCOMPARE(window().fieldFor("categoryComboBox")->text(), QStringLiteral("Groceries - Food"));
      QCOMPARE(editedName(*session_), std::string("categoryComboBox"));
      QVERIFY(!chip->isVisible());
      press(Qt::Key_Escape);
      QTRY_COMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));
    }
  }

  void keyboardReachesEveryControlInTheTerminalsOrder() {
    press(Qt::Key_Return);
    type("5");  // Done is enabled, and so in the order
    // Shift-Tab from a field goes back along the full order, around to where it began.
    const std::vector<std::string> backwards{
        "singleAccountPopUpButton", "segmentControl", "doneButton",       "cancelButton",
        "dateNotesButton",          "payeeComboBox",  "categoryComboBox", "descriptionComboBox",
        "sourceAmountTextField"};
    for (const std::string& expected : backwards) {
      press(Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(focusName(), expected);
    }
    // Tab from a control goes forward along the same order; in a field it is the widget's own.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), std::string("segmentControl"));
    auto* bar = qobject_cast<SegmentBar*>(window().widgetFor("segmentControl"));
    QCOMPARE(QApplication::focusWidget(), bar->buttons().at(0));  // the chosen segment carries the focus
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), std::string("singleAccountPopUpButton"));
    QCOMPARE(QApplication::focusWidget(), window().widgetFor("singleAccountPopUpButton"));
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), std::string("sourceAmountTextField"));
    QCOMPARE(window().fieldFor("sourceAmountTextField")->text(), QStringLiteral("5"));

    // Space on "Extra options" opens the panel; the date control takes the button's place.
    for (int i = 0; i < 5; ++i) press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), std::string("dateNotesButton"));
    press(Qt::Key_Space);
    QVERIFY(window().widgetFor("datePicker")->isVisible());
    QCOMPARE(focusName(), std::string("datePicker"));
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), std::string("notesTextField"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), std::string("datePicker"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);  // the widget keeps Tab in the notes field
    QCOMPARE(focusName(), std::string("notesTextField"));
    // Back through the fields and around: the Cancel and Done buttons come last.
    for (int i = 0; i < 9; ++i) press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), std::string("cancelButton"));
    // Return on Cancel collapses the form, and the focus stays in the widget: Return opens it again.
    press(Qt::Key_Return);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));
    press(Qt::Key_Return);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    QVERIFY(session_->host->waitUntilIdle());
  }

  void arrowsMoveInSegmentsAndPopUps() {
    press(Qt::Key_Return);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), std::string("segmentControl"));
    auto* bar = qobject_cast<SegmentBar*>(window().widgetFor("segmentControl"));
    press(Qt::Key_Left);  // no wrapping around
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    press(Qt::Key_Right);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("2"));
    QCOMPARE(QApplication::focusWidget(), bar->buttons().at(1));
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    QCOMPARE(focusName(), std::string("segmentControl"));
    QCOMPARE(bar->buttons().at(2)->isChecked(), true);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));

    press(Qt::Key_Tab);
    QCOMPARE(focusName(), std::string("singleAccountPopUpButton"));
    const std::string first = controllerValue("sourceAccountName");
    press(Qt::Key_Down);
    QVERIFY(controllerValue("sourceAccountName") != first);
    QCOMPARE(qobject_cast<QComboBox*>(window().widgetFor("singleAccountPopUpButton"))->currentText(),
             QString::fromStdString(controllerValue("sourceAccountName")));
    press(Qt::Key_Up);
    QCOMPARE(controllerValue("sourceAccountName"), first);
    QCOMPARE(focusName(), std::string("singleAccountPopUpButton"));

    // On a button or a segment the arrows keep the focus where it is, so the next Tab goes on from there.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), std::string("cancelButton"));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right}) {
      press(key);
      QCOMPARE(focusName(), std::string("cancelButton"));
    }
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), std::string("segmentControl"));
    press(Qt::Key_Down);
    QCOMPARE(focusName(), std::string("segmentControl"));
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
  }

  void escapeClosesAnOpenListElseCancels() {
    press(Qt::Key_Return);
    type("8");
    press(Qt::Key_Tab);
    press(Qt::Key_Down, Qt::AltModifier);
    auto* combo = qobject_cast<ComboField*>(window().widgetFor("descriptionComboBox"));
    QVERIFY(combo->listPopup()->isVisible());
    press(Qt::Key_Escape);
    QVERIFY(!combo->listPopup()->isVisible());
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    QCOMPARE(focusName(), std::string("descriptionComboBox"));
    press(Qt::Key_Escape);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));

    // A pop-up's menu open from the keyboard: Escape closes it first, as a list.
    press(Qt::Key_Return);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    auto* box = qobject_cast<QComboBox*>(window().widgetFor("singleAccountPopUpButton"));
    QCOMPARE(QApplication::focusWidget(), box);
    press(Qt::Key_Return);
    QTRY_VERIFY(box->view()->isVisible());
    press(Qt::Key_Escape);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    press(Qt::Key_Escape);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));
    // Collapsed, Escape has nothing to cancel.
    press(Qt::Key_Escape);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));
  }

  void dateShortcuts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("finish");
    QTest::addColumn<int>("daysFromToday");  // -99: refused, the date unchanged
    const QDate today = QDate::currentDate();
    QTest::newRow("t") << "t" << int(Qt::Key_Return) << 0;
    QTest::newRow("y") << "Y" << int(Qt::Key_Return) << -1;
    QTest::newRow("-1") << "-1" << int(Qt::Key_Return) << -1;
    QTest::newRow("+3, left by Tab") << "+3" << int(Qt::Key_Tab) << 3;
    QTest::newRow("-10") << "-10" << int(Qt::Key_Return) << -10;
    QTest::newRow("day 1 of this month") << "1" << int(Qt::Key_Return)
                                         << int(QDate(today.year(), today.month(), 1).daysTo(today)) * -1;
    QTest::newRow("an ISO date") << "2025-03-04" << int(Qt::Key_Return) << int(today.daysTo(QDate(2025, 3, 4)));
    QTest::newRow("no such day") << "45" << int(Qt::Key_Return) << -99;
    QTest::newRow("no date") << "+x" << int(Qt::Key_Tab) << -99;
  }
  void dateShortcuts() {
    QFETCH(QString, typed);
    QFETCH(int, finish);
    QFETCH(int, daysFromToday);
    click("addNewTransactionButton");
    click("dateNotesButton");
    auto* edit = qobject_cast<DateEdit*>(window().widgetFor("datePicker"));
    QVERIFY(edit != nullptr);
    // A day that no shortcut names, so that every row changes it.
    const QDate start = QDate::currentDate().addDays(-400);
    edit->setDate(start);
    const Date before = session_->view<DatePicker>("datePicker")->dateValue();
    edit->setFocus();
    typeText(edit, typed);
    QVERIFY(edit->isTypingShortcut());
    press(Qt::Key(finish));
    if (daysFromToday == -99) {
      QCOMPARE(pickedDay(), start);
      QVERIFY(edit->isRefused());  // shown as refused, not dropped
      QVERIFY(!edit->accessibleDescription().isEmpty());
      edit->setFocus();
      press(Qt::Key_Escape);  // drops the typed text, cancels nothing
      QVERIFY(!edit->isTypingShortcut());
      QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
      // A refused text left behind goes with the form, not into the next one.
      typeText(edit, typed);
      press(Qt::Key_Return);
      click("cancelButton");
      click("addNewTransactionButton");
      click("dateNotesButton");
      QVERIFY(!edit->isTypingShortcut());
      return;
    }
    QCOMPARE(pickedDay(), QDate::currentDate().addDays(daysFromToday));
    QVERIFY(!edit->isTypingShortcut());
    // Only the day changed: the time of day is the picker's.
    auto timeOfDay = [](Date date) { return (date - std::chrono::floor<std::chrono::days>(date)).count(); };
    Date after = session_->view<DatePicker>("datePicker")->dateValue();
    QCOMPARE(timeOfDay(after) / 60'000'000, timeOfDay(before) / 60'000'000);
    if (finish == Qt::Key_Tab) QCOMPARE(focusName(), std::string("notesTextField"));
  }

  // A typed date that names no day holds the entry back until it is mended
  // or dropped: Tab keeps the focus in the date, the date is marked, the
  // status line says why, and Done is refused by its button and by Return
  // from a field, so the date shown before is never saved in its place.
  void aDateThatNamesNoDayHoldsDoneBack() {
    click("addNewTransactionButton");
    type("5");
    click("dateNotesButton");
    auto* edit = qobject_cast<DateEdit*>(window().widgetFor("datePicker"));
    QVERIFY(edit != nullptr);
    const QDate start = QDate::currentDate().addDays(-400);
    edit->setDate(start);
    edit->setFocus();
    typeText(edit, "99");
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit);
    QVERIFY(edit->isRefused());
    QCOMPARE(edit->typedText(), QStringLiteral("99"));
    StatusLine* status = window().statusLine();
    QCOMPARE(status->text(), QStringLiteral("Not a date: 99"));
    const qsizetype before = transactions().size();
    click("doneButton");
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    QTest::mouseClick(window().fieldFor("descriptionComboBox"), Qt::LeftButton);
    QCOMPARE(focusName(), std::string("descriptionComboBox"));
    press(Qt::Key_Return);
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("1"));
    QVERIFY(edit->isRefused());  // leaving the date did not apply the refused text
    QCOMPARE(pickedDay(), start);
    QCOMPARE(transactions().size(), before);

    // Mended, the date it names is picked and Done saves again.
    edit->setFocus();
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    typeText(edit, "t");
    press(Qt::Key_Tab);
    QVERIFY(!edit->isTypingShortcut());
    QCOMPARE(pickedDay(), QDate::currentDate());
    QCOMPARE(status->text(), QString());
    click("doneButton");
    QCOMPARE(QString::fromStdString(viewMode()), QStringLiteral("0"));
    QVERIFY(session_->host->waitUntilIdle());
    QCOMPARE(transactions().size(), before + 1);
  }

  void accessibleNamesAndRoles_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en_US";
    QTest::newRow("German") << "de_DE";
  }
  void accessibleNamesAndRoles() {
    QFETCH(QString, locale);
    struct LocaleForTheTest {
      std::string previous = currentLocaleIdentifier();
      explicit LocaleForTheTest(const QString& locale) { setCurrentLocale(locale.toStdString()); }
      ~LocaleForTheTest() { setCurrentLocale(previous); }
    } localeForTheTest(locale);
    session_.reset();
    session_ = startSession("");
    QVERIFY(session_ != nullptr);
    const bool german = locale == "de_DE";
    auto tr = [german](const char* english, const char* deutsch) {
      return QString::fromUtf8(german ? deutsch : english);
    };

    struct Expected {
      QWidget* widget;
      QAccessible::Role role;
      QString name;
    };
    auto combo = [this](const char* name) { return qobject_cast<ComboField*>(window().widgetFor(name)); };
    auto check = [](const std::vector<Expected>& table) {
      for (const Expected& row : table) {
        QVERIFY(row.widget != nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.widget);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->text(QAccessible::Name), row.name);
        QCOMPARE(accessible->role(), row.role);
      }
    };
    click("addNewTransactionButton");
    click("dateNotesButton");
    check({
        {window().fieldFor("sourceAmountTextField"), QAccessible::EditableText, tr("Amount", "Betrag")},
        {window().fieldFor("descriptionComboBox"), QAccessible::EditableText, tr("Description", "Beschreibung")},
        {window().fieldFor("payeeComboBox"), QAccessible::EditableText, tr("Payee", "Empfänger")},
        {window().fieldFor("notesTextField"), QAccessible::EditableText, tr("Notes", "Notizen")},
        {combo("categoryComboBox")->arrowButton(), QAccessible::Button,
         tr("Show the list for Category", "Liste für Kategorie anzeigen")},
        {combo("tagComboBox")->arrowButton(), QAccessible::Button,
         tr("Show the list for Tag", "Liste für Schlagwort anzeigen")},
        {window().widgetFor("segmentControl"), QAccessible::Grouping, tr("Transaction type", "Buchungsart")},
        {window().widgetFor("singleAccountPopUpButton"), QAccessible::ComboBox, QStringLiteral("Checking")},
        {window().widgetFor("datePicker"), QAccessible::SpinBox, tr("Date", "Datum")},
        {window().widgetFor("cancelButton"), QAccessible::Button, tr("Cancel", "Abbrechen")},
        {window().widgetFor("clearedCheckBoxButton"), QAccessible::CheckBox, tr("Cleared", "Abgeglichen")},
    });
    // The three types are radio buttons in their group; the pop-up's value is its account.
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(window().widgetFor("segmentControl"));
    QCOMPARE(group->childCount(), 3);
    const QStringList types{tr("Expense", "Ausgabe"), tr("Income", "Einnahme"), tr("Transfer", "Umbuchung")};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(group->child(i)->role(), QAccessible::RadioButton);
      QCOMPARE(group->child(i)->text(QAccessible::Name), types[i]);
      QCOMPARE(group->child(i)->state().checked, i == 0);
    }
    // A pop-up is named by its account, as combo boxes are on this platform;
    // without a label in its row, its description says what it chooses.
    QAccessibleInterface* account =
        QAccessible::queryAccessibleInterface(window().widgetFor("singleAccountPopUpButton"));
    QCOMPARE(account->text(QAccessible::Value), QStringLiteral("Checking"));
    QCOMPARE(account->text(QAccessible::Description), tr("Account", "Konto"));

    // A transfer's pop-ups are labelled by the labels of their rows.
    QTest::mouseClick(qobject_cast<SegmentBar*>(window().widgetFor("segmentControl"))->buttons().at(2), Qt::LeftButton);
    choosePopUp("toAccountPopUpButton", "Savings");
    check({
        {window().widgetFor("fromAccountPopUpButton"), QAccessible::ComboBox, QStringLiteral("Checking")},
        {window().widgetFor("toAccountPopUpButton"), QAccessible::ComboBox, QStringLiteral("Savings")},
    });
    for (auto [popUp, label] :
         {std::pair{"fromAccountPopUpButton", tr("From", "Von")}, {"toAccountPopUpButton", tr("To", "Nach")}}) {
      auto relations = QAccessible::queryAccessibleInterface(window().widgetFor(popUp))->relations(QAccessible::Label);
      QCOMPARE(relations.size(), 1);
      QCOMPARE(relations.front().first->text(QAccessible::Name), label);
    }
  }

  void followsTheSystemPalette_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPalette>("palette");
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(55, 55, 60));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::PlaceholderText, QColor(140, 140, 145));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    dark.setColor(QPalette::Light, QColor(90, 90, 95));
    dark.setColor(QPalette::Midlight, QColor(75, 75, 80));
    dark.setColor(QPalette::Mid, QColor(100, 100, 106));
    dark.setColor(QPalette::Dark, QColor(25, 25, 28));
    dark.setColor(QPalette::Highlight, QColor(42, 110, 205));
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    dark.setColor(QPalette::Link, QColor(110, 170, 255));
    QTest::newRow("light") << "light" << QApplication::style()->standardPalette();
    QTest::newRow("dark") << "dark" << dark;
  }
  // A long list's first letter matches thousands of entries: the strip makes
  // chips for the first of them only, and a chip still applies its candidate.
  void candidateStripShowsTheFirstCandidatesOfALongList() {
    click("addNewTransactionButton");
    std::vector<std::string> names;
    names.reserve(3000);
    for (int i = 0; i < 3000; ++i) names.push_back("Qu " + std::to_string(10000 + i));
    session_->view<ComboBox>("descriptionComboBox")->addItemsWithObjectValues(names);
    press(Qt::Key_Tab);
    type("q");
    press(Qt::Key_Backspace);  // the candidates beginning with "q" show as chips
    CandidateStrip* strip = window().candidateStrip();
    QCOMPARE(strip->chips().size(), std::size_t{24});  // the row shows a few; 24 chips are already more
    QCOMPARE(strip->chips()[1]->text(), QStringLiteral("Qu 10001"));
    QTest::mouseClick(strip->chips()[1], Qt::LeftButton);
    QCOMPARE(session_->view<ComboBox>("descriptionComboBox")->stringValue(), std::string("Qu 10001"));
  }

  void followsTheSystemPalette() {
    QFETCH(QString, name);
    QFETCH(QPalette, palette);
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(palette);
    click("addNewTransactionButton");
    click("dateNotesButton");
    press(Qt::Key_Tab);
    type("we");
    press(Qt::Key_Backspace);  // the candidates beginning with "we" show as chips
    QVERIFY(!window().candidateStrip()->chips().empty());
    screenshot("palette-" + name);
    QImage image = window().grab().toImage();
    QApplication::setPalette(previous);
    // The ground, a field's inside and the typed text's colour are the palette's.
    QCOMPARE(image.pixelColor(2, 2), palette.color(QPalette::Window));
    QWidget* notes = window().fieldFor("notesTextField");
    QPoint inside = notes->mapTo(&window(), QPoint(notes->width() - 4, notes->height() / 2));
    QCOMPARE(image.pixelColor(inside), palette.color(QPalette::Base));
    QCOMPARE(window().fieldFor("descriptionComboBox")->palette().color(QPalette::Text), palette.color(QPalette::Text));
  }

  void followsTheDesktopColorSchemeLive_data() {
    QTest::addColumn<QStringList>("portalOptions");
    QTest::newRow("ReadOne") << QStringList{};
    QTest::newRow("Read only, as older portals") << QStringList{"--without-read-one"};
  }
  // A stand-in portal on the private bus says dark, then light, as a desktop
  // does when its setting changes; a client that does not own the portal's
  // name says dark too, and is not followed.
  void followsTheDesktopColorSchemeLive() {
    QFETCH(QStringList, portalOptions);
    if (std::string(LQ_SYSTEM_PYTHON).empty()) QSKIP("no /usr/bin/python3 for the stand-in portal");
    std::vector<std::string> argv{LQ_SYSTEM_PYTHON, LQ_TEST_SOURCE_DIR "/gui/stand_in_portal.py", "1"};
    for (const QString& option : portalOptions) argv.push_back(option.toStdString());
    lq::test::ChildProcess portal(argv, lq::test::ChildOptions{{}, lq::test::ChildStream::Pipe, {}});
    QCOMPARE(portal.readLine(std::chrono::seconds(30)), std::optional<std::string>("ready"));
    auto say = [&portal](const std::string& command) {
      QVERIFY(portal.writeLine(command));
      QCOMPARE(portal.readLine(std::chrono::seconds(30)), std::optional<std::string>("done"));
    };
    struct PaletteForTheTest {
      QPalette previous = QApplication::palette();
      ~PaletteForTheTest() { QApplication::setPalette(previous); }
    } paletteForTheTest;
    const QPalette previous = paletteForTheTest.previous;
    const QColor lightGround = previous.color(QPalette::Window);
    auto ground = [this] { return window().grab().toImage().pixelColor(2, 2); };
    click("addNewTransactionButton");
    {
      DesktopColorScheme follower;
      QTRY_COMPARE_WITH_TIMEOUT(follower.scheme(), ColorScheme::Dark, 30000);
      QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 100);
      QTRY_COMPARE_WITH_TIMEOUT(ground(), QApplication::palette().color(QPalette::Window), 30000);
      if (portalOptions.isEmpty()) screenshot("scheme-dark");

      say("set 2");
      QTRY_COMPARE_WITH_TIMEOUT(follower.scheme(), ColorScheme::Light, 30000);
      QTRY_COMPARE_WITH_TIMEOUT(ground(), lightGround, 30000);
      if (portalOptions.isEmpty()) screenshot("scheme-light");

      say("impostor 1");
      // A round trip through the bus: the impostor's signal, sent before it,
      // would have reached this process by its answer.
      QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
          QStringLiteral("org.freedesktop.portal.Desktop")));
      QCoreApplication::processEvents();
      QCOMPARE(follower.scheme(), ColorScheme::Light);

      say("set 0");  // no preference: the platform's palette
      QTRY_COMPARE_WITH_TIMEOUT(follower.scheme(), ColorScheme::NoPreference, 30000);
      QCOMPARE(QApplication::palette(), previous);
    }
    portal.closeInput();
    QCOMPARE(portal.wait(std::chrono::seconds(30)), std::optional<int>(0));
  }
};

QTEST_MAIN(DesktopWidgetTest)
#include "DesktopWidgetTest.moc"
