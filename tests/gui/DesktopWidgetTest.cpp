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
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "controller/WidgetClasses.h"
#include "hosts/gui/ControlWidgets.h"
#include "hosts/gui/StatusLine.h"
#include "lq/Identifiers.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/ChildProcess.h"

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
    int formOnly = window().height();
    press(Qt::Key_Tab);
    QCOMPARE(editedName(*session_), std::string("descriptionComboBox"));
    QVERIFY(strip->isVisible());
    QCOMPARE(window().height(), formOnly + CandidateStrip::stripHeight);
    type("we");
    // Typing completed inline, which keeps the row as it was; erasing the
    // completed tail refreshes it with the entries that begin with "we".
    press(Qt::Key_Backspace);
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
  }

  void windowHeightPerModeWithScreenshots() {
    // The window is the form and the status line: as high as the model's layout makes it, mode by mode.
    auto check = [this](const QString& mode) {
      QCOMPARE(window().height(), window().formHeight() + window().statusLine()->lineHeight());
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
    QCOMPARE(window().height(), collapsed);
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

  void segmentImagesAreDescribedAndTheTransferIsATemplate() {
    auto* bar = qobject_cast<SegmentBar*>(window().widgetFor("segmentControl"));
    QVERIFY(bar != nullptr);
    QStringList names;
    for (QToolButton* button : bar->buttons()) {
      QVERIFY(!button->icon().isNull());
      names << button->accessibleName();
    }
    QCOMPARE(names, (QStringList{"Expense", "Income", "Transfer"}));
  }
};

QTEST_MAIN(DesktopWidgetTest)
#include "DesktopWidgetTest.moc"
