// The desktop host against the recording stand-in controller: keys and edits
// through the field editor, the command hook first, refused ends of editing,
// completion, combo box lists, the date picker's format and the status line.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "hosts/common/StateDump.h"
#include "hosts/gui/StatusLine.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/TestWidgetController.h"
#include "tests/support/WidgetStandIns.h"

using namespace lq;
using namespace lq::gui;
using namespace lq::gui::test;

class DesktopHostTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  std::unique_ptr<Session> session_;

  TestWidgetController& controller() { return static_cast<TestWidgetController&>(session_->host->controller()); }
  bool called(const std::string& call) {
    const auto& calls = controller().calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // Opens the form with a click on "New Transaction…"; the amount field then has the focus.
  void openForm() {
    auto* button = qobject_cast<QPushButton*>(session_->window->widgetFor("addNewTransactionButton"));
    QVERIFY(button != nullptr && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(editedName(*session_), std::string("sourceAmountTextField"));
  }
  FieldLineEdit* field(const std::string& name) { return session_->window->fieldFor(name); }
  // Opens or collapses the form as the widget does, by its Cancel button's row.
  void setFormOpen(bool open) {
    session_->host->layout().constraintNamed("cancelButtonHeightConstraint")->setConstant(open ? 22 : 0);
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    useTemporaryHome(home_);
    registerWidgetStandIns(ClassRegistry::shared());
    ClassRegistry::shared().registerController("TestWidgetController",
                                               [] { return std::make_unique<TestWidgetController>(); });
  }

  void init() {
    session_ = startSession("TestWidgetController");
    QVERIFY(session_ != nullptr);
    // The stand-in lays nothing out; give the rows the expense form's room so its fields are seen.
    const std::pair<const char*, double> expenseRows[] = {
        {"segmentControlViewHeightConstraint", 43},    {"singleAccountViewHeightConstraint", 43},
        {"sourceAmountTextFieldHeightConstraint", 28}, {"descriptionComboBoxHeightConstraint", 20},
        {"categoryPayeeViewHeightConstraint", 58},     {"dateNotesButtonHeightConstraint", 17},
        {"cancelButtonHeightConstraint", 22},          {"doneButtonHeightConstraint", 22}};
    for (const auto& [name, constant] : expenseRows)
      session_->host->layout().constraintNamed(name)->setConstant(constant);
    session_->window->mirror();
  }
  void cleanup() { session_.reset(); }

  void typingAndTabGoThroughTheFieldEditor() {
    openForm();
    FieldLineEdit* amount = field("sourceAmountTextField");
    QCOMPARE(QApplication::focusWidget(), amount);
    QTest::keyClicks(amount, "12+3");
    typeText(amount, QStringLiteral("€"));
    QCOMPARE(session_->view<TextField>("sourceAmountTextField")->stringValue(), std::string("12+3€"));
    QCOMPARE(amount->text(), QStringLiteral("12+3€"));
    QVERIFY(called("controlTextDidChange:sourceAmountTextField=12+3€"));

    controller().clearCalls();
    QTest::keyClick(amount, Qt::Key_Tab);
    // The hook sees Tab first, then the field is asked to end before the focus moves.
    const auto& calls = controller().calls();
    QVERIFY(calls.size() >= 2);
    QCOMPARE(calls[0], std::string("doCommandBySelector:sourceAmountTextField:insertTab:"));
    QCOMPARE(calls[1], std::string("control_textShouldEndEditing:sourceAmountTextField=12+3€"));
    QCOMPARE(editedName(*session_), std::string("descriptionComboBox"));
    QCOMPARE(QApplication::focusWidget(), field("descriptionComboBox"));

    // Shift-Tab goes back, and the field shows all of its text selected.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(editedName(*session_), std::string("sourceAmountTextField"));
    QCOMPARE(amount->selectedText(), QStringLiteral("12+3€"));
  }

  void commandHookComesFirst_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("caret");  // expected caret in "abc" typed, caret at 3
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("Left, declined") << int(Qt::Key_Left) << "moveLeft:" << false << 2 << "sourceAmountTextField";
    QTest::newRow("Left, taken") << int(Qt::Key_Left) << "moveLeft:" << true << 3 << "sourceAmountTextField";
    QTest::newRow("Home, declined") << int(Qt::Key_Home) << "moveToBeginningOfLine:" << false << 0
                                    << "sourceAmountTextField";
    QTest::newRow("Tab, taken") << int(Qt::Key_Tab) << "insertTab:" << true << 3 << "sourceAmountTextField";
    QTest::newRow("Tab, declined") << int(Qt::Key_Tab) << "insertTab:" << false << -1 << "descriptionComboBox";
  }
  void commandHookComesFirst() {
    QFETCH(int, key);
    QFETCH(QString, command);
    QFETCH(bool, handled);
    QFETCH(int, caret);
    QFETCH(QString, focusAfter);
    openForm();
    FieldLineEdit* amount = field("sourceAmountTextField");
    QTest::keyClicks(amount, "abc");
    if (handled) controller().setHandledCommands({command.toStdString()});
    controller().clearCalls();
    QTest::keyClick(amount, Qt::Key(key));
    QCOMPARE(controller().calls().front(), "doCommandBySelector:sourceAmountTextField:" + command.toStdString());
    QCOMPARE(QString::fromStdString(editedName(*session_)), focusAfter);
    if (caret >= 0) {
      QCOMPARE(amount->cursorPosition(), caret);
      QCOMPARE(session_->model().fieldEditor().selectedRange(), (TextRange{caret, 0}));
    }
  }

  void refusedEndOfEditingKeepsTheFocus() {
    openForm();
    controller().setRefusesEndEditing(true);
    QTest::mouseClick(field("descriptionComboBox"), Qt::LeftButton);
    QCOMPARE(editedName(*session_), std::string("sourceAmountTextField"));
    QCOMPARE(QApplication::focusWidget(), field("sourceAmountTextField"));
    controller().setRefusesEndEditing(false);
    QTest::mouseClick(field("descriptionComboBox"), Qt::LeftButton);
    QCOMPARE(editedName(*session_), std::string("descriptionComboBox"));
  }

  void completionShowsTheTailSelected() {
    openForm();
    auto* description = session_->view<ComboBox>("descriptionComboBox");
    description->addItemsWithObjectValues({"Gas", "Groceries"});
    QTest::mouseClick(field("descriptionComboBox"), Qt::LeftButton);
    QTest::keyClicks(field("descriptionComboBox"), "Gr");
    QCOMPARE(field("descriptionComboBox")->text(), QStringLiteral("Groceries"));
    QCOMPARE(field("descriptionComboBox")->selectedText(), QStringLiteral("oceries"));
    // The next keystroke replaces the completed tail.
    QTest::keyClicks(field("descriptionComboBox"), "a");
    QCOMPARE(description->stringValue(), std::string("Gra"));
  }

  void listOpensChoosesAndCloses() {
    openForm();
    auto* payee = session_->view<ComboBox>("payeeComboBox");
    payee->addItemsWithObjectValues({"ACME Corp", "SuperMart"});
    session_->window->mirror();
    auto* box = qobject_cast<ComboField*>(session_->window->widgetFor("payeeComboBox"));
    QVERIFY(box != nullptr);

    controller().clearCalls();
    QTest::mouseClick(box->arrowButton(), Qt::LeftButton);
    QVERIFY(called("comboBoxWillPopUp:payeeComboBox"));
    QVERIFY(payee->isListOpen());
    QVERIFY(box->listPopup()->isVisible());
    QCOMPARE(box->listPopup()->count(), 2);

    QListWidgetItem* entry = box->listPopup()->item(1);
    QTest::mouseClick(box->listPopup()->viewport(), Qt::LeftButton, {},
                      box->listPopup()->visualItemRect(entry).center());
    QVERIFY(called("comboBoxSelectionDidChange:payeeComboBox"));
    QVERIFY(called("transactionParameterChanged:payeeComboBox"));
    QCOMPARE(payee->stringValue(), std::string("SuperMart"));
    QVERIFY(!payee->isListOpen());
    QVERIFY(!box->listPopup()->isVisible());
    // Choosing an entry does not move the focus.
    QCOMPARE(editedName(*session_), std::string("sourceAmountTextField"));

    // Escape in the open list closes it and tells the delegate.
    QTest::mouseClick(box->arrowButton(), Qt::LeftButton);
    QVERIFY(box->listPopup()->isVisible());
    controller().clearCalls();
    QTest::keyClick(box->listPopup(), Qt::Key_Escape);
    QVERIFY(called("comboBoxWillDismiss:payeeComboBox"));
    QVERIFY(!payee->isListOpen());
    QVERIFY(!box->listPopup()->isVisible());
  }

  void datePickerShowsItsElements() {
    openForm();
    auto* picker = session_->view<DatePicker>("datePicker");
    auto* edit = qobject_cast<QDateTimeEdit*>(session_->window->widgetFor("datePicker"));
    QVERIFY(edit != nullptr);
    picker->setDatePickerElements(DatePickerElementYearMonthDay);
    session_->window->mirror();
    QVERIFY(!edit->displayFormat().contains(QLatin1String("HH")));
    picker->setDatePickerElements(DatePickerElementYearMonthDay | DatePickerElementHourMinute);
    session_->window->mirror();
    QVERIFY(edit->displayFormat().contains(QLatin1String("HH:mm")));
  }

  void datePickerOffersWhatTheStoreHolds() {
    openForm();
    auto* picker = session_->view<DatePicker>("datePicker");
    picker->setHidden(false);  // the stand-in controller opens no panel
    session_->window->mirror();
    auto* edit = qobject_cast<QDateTimeEdit*>(session_->window->widgetFor("datePicker"));
    QVERIFY(edit != nullptr);
    // A moment far past 2262 reaches the model as the editor shows it.
    edit->setDateTime(QDateTime(QDate(9999, 12, 30), QTime(12, 0), Qt::UTC));
    QCOMPARE(isoDate(picker->dateValue()), std::string("9999-12-30T12:00:00.000Z"));
    edit->setDateTime(QDateTime(QDate(1600, 2, 29), QTime(12, 0), Qt::UTC));
    QCOMPARE(isoDate(picker->dateValue()), std::string("1600-02-29T12:00:00.000Z"));
    // The editor goes no further than the store holds; before the year 100 it offers nothing.
    QVERIFY(edit->maximumDateTime().toMSecsSinceEpoch() <=
            std::chrono::floor<std::chrono::milliseconds>(LatestStorableDate).time_since_epoch().count());
    QCOMPARE(edit->maximumDate().year(), 9999);
    QCOMPARE(edit->minimumDate(), QDate(100, 1, 1));
  }

  void statusStaysUntilTheFormOpensAgain() {
    StatusLine* status = session_->window->statusLine();
    openForm();
    const int height = session_->window->height();
    setFormOpen(false);
    session_->window->mirror();
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), QString());

    // The form opens, and in the same batch of work, before the window has
    // caught up, a report comes: it is newer than the opening and stays.
    const QString text = "Not saved: the store is busy; your entry is kept and comes back when you open the form";
    setFormOpen(true);
    controller().reportStatus(WidgetStatus{WidgetStatus::Kind::NotSaved, text.toStdString()});
    session_->window->mirror();
    QCOMPARE(status->text(), text);
    // Wider than the window: it wraps, every word shown, and the window grows by the lines added.
    const QStringList lines = status->shownLines();
    QVERIFY2(lines.size() > 1, qPrintable(lines.join('|')));
    QCOMPARE(lines.join(' '), text);
    QCOMPARE(session_->window->height(),
             height + static_cast<int>(lines.size() - 1) * status->fontMetrics().lineSpacing());
    QCOMPARE(status->height(), status->heightForWidth(session_->window->width()));

    setFormOpen(false);
    session_->window->mirror();
    QCOMPARE(status->text(), text);
    // The widget says that the form opened, with the kept entry in it.
    setFormOpen(true);
    controller().reportStatus(WidgetStatus{WidgetStatus::Kind::FormOpened, {}});
    session_->window->mirror();
    QCOMPARE(status->text(), QString());
    QCOMPARE(session_->window->height(), height);  // one line's room again
  }

  void collapsedReturnOpensTheForm() {
    // Keyboard alone: with nothing being edited, Return presses the one button shown.
    QTest::keyClick(session_->window.get(), Qt::Key_Return);
    QVERIFY(called("showNewTransactionForm:addNewTransactionButton"));
    QCOMPARE(editedName(*session_), std::string("sourceAmountTextField"));
  }
};

QTEST_MAIN(DesktopHostTest)
#include "DesktopHostTest.moc"
