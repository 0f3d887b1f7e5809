// Focus, the field editor and key commands on a small hand-built window whose
// fixture is the delegate of every field and records each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "widget/entry/LQMacAddComboBox.h"

namespace lq {
namespace {

// Drives a small window through makeFirstResponder, the shared field editor and the controls' own
// gestures, then compares the recorded callbacks with the expected sequence. The fixture is
// delegate and action target at once, so questions, notifications and actions land in the one
// vector calls and their relative order can be checked. The members refuseEnd, hideOnAction and
// handled are read inside the callbacks, so a test must set them before the step they should
// influence and reset them before going on. Tests clear calls after their preparation, as the
// comparisons are against the whole log or its ends. The date picker test stands apart and uses
// none of this state.
class FocusTest : public ::testing::Test, public ComboBoxDelegate, public ActionTarget {
 protected:
  // The order of the add calls is the order Tab is expected to follow. The label, the hidden field
  // and the disabled field sit between the usable ones, so a Tab that failed to skip one of them
  // would land on it and be noticed.
  void SetUp() override {
    auto content = std::make_unique<View>();
    amount = add<TextField>(*content, "amount");
    label = add<TextField>(*content, "label");
    label->setEditable(false);
    hiddenField = add<TextField>(*content, "hiddenField");
    hiddenField->setHidden(true);
    payee = add<ComboBox>(*content, "payee");
    payee->addItemsWithObjectValues({"Gas", "Groceries", "GRILL"});
    // All three entries begin with G, so typing "G" has to choose by list order and gives Gas,
    // while "Gr" rules Gas out and gives Groceries.
    payee->setCompletes(true);
    disabledField = add<TextField>(*content, "disabledField");
    disabledField->setEnabled(false);
    notes = add<TextField>(*content, "notes");
    button = add<Button>(*content, "button");
    // The raw pointers stored above stay usable: moving the unique_ptr hands over the tree without
    // moving the views inside it.
    window.setContentView(std::move(content));
    // Drops whatever the construction may have recorded, so a test body starts with an empty log.
    calls.clear();
  }

  // Configures the view while it still owns it, then passes ownership to the parent and returns a
  // borrowed pointer. The name doubles as the identifier that the log entries carry, so renaming a
  // field here means changing the expected strings.
  template <class T>
  T* add(View& parent, const std::string& name) {
    auto view = std::make_unique<T>();
    view->setIdentifier(name);
    // Decided at compile time, so setDelegate is required just of types derived from TextField; a
    // plain if would have to compile for Button as well.
    if constexpr (std::is_base_of_v<TextField, T>) view->setDelegate(this);
    if constexpr (std::is_base_of_v<Control, T>) {
      view->setTarget(this);
      view->setAction("act");
    }
    // The downcast relies on addSubview returning the view it was given, which was created as a T
    // above.
    return static_cast<T*>(parent.addSubview(std::move(view)));
  }

  // Delegate and target: record every call.
  void controlTextDidChange(const Notification& n) override {
    calls.push_back("change:" + n.object->identifier() + "=" + n.object->stringValue());
  }
  bool control_textShouldEndEditing(Control* c, FieldEditor* editor) override {
    // The entry includes the focus at the moment of the question. That is how a test can tell that
    // the delegate is asked before the focus moves and not after.
    calls.push_back("shouldEnd:" + c->identifier() + "=" + editor->string() + ":focus=" + focusName());
    return !refuseEnd;
  }
  bool control_textView_doCommandBySelector(Control* c, FieldEditor*, std::string_view command) override {
    calls.push_back("command:" + c->identifier() + ":" + std::string(command));
    // True means the delegate has dealt with the command and its standard effect is to be left
    // out. One command at a time can be claimed this way, and the name must include the trailing
    // colon, as in "moveLeft:".
    return std::string(command) == handled;
  }
  void comboBoxSelectionDidChange(const Notification& n) override {
    calls.push_back("selection:" + n.object->identifier());
  }
  void comboBoxWillPopUp(const Notification& n) override { calls.push_back("popUp:" + n.object->identifier()); }
  void comboBoxWillDismiss(const Notification& n) override { calls.push_back("dismiss:" + n.object->identifier()); }
  bool respondsToAction(std::string_view) const override { return true; }
  void performAction(std::string_view, Control* sender) override {
    calls.push_back("action:" + sender->identifier());
    // Hides the sender in the middle of its own action, which lets a test check what the window
    // does when the field it would return to has vanished.
    if (hideOnAction) sender->setHidden(true);
  }

  // Asks for the focused view and not the first responder, because during editing the first
  // responder is the field editor, which would not tell which field is meant.
  std::string focusName() const {
    return window.focusedView() != nullptr ? window.focusedView()->identifier() : "none";
  }
  FieldEditor& editor() { return window.fieldEditor(); }

  // Owns the view tree; the view pointers below borrow from it and must not be deleted.
  Window window;
  TextField* amount = nullptr;
  TextField* label = nullptr;
  TextField* hiddenField = nullptr;
  ComboBox* payee = nullptr;
  TextField* disabledField = nullptr;
  TextField* notes = nullptr;
  Button* button = nullptr;
  std::vector<std::string> calls;
  bool refuseEnd = false;
  bool hideOnAction = false;
  std::string handled;
};

TEST_F(FocusTest, LeavingAFieldAsksItsDelegateBeforeTheFocusMoves) {
  ASSERT_TRUE(window.makeFirstResponder(amount));
  editor().insertText("12");
  // Removes the "change:amount=12" entry, so the front of the log is the question asked on
  // leaving.
  calls.clear();

  ASSERT_TRUE(window.makeFirstResponder(notes));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "shouldEnd:amount=12:focus=amount");
  EXPECT_EQ(window.editedControl(), notes);
  EXPECT_EQ(window.firstResponder(), &window.fieldEditor()) << "the field editor takes over the focused field";

  // From here on the delegate says no, so the move back to amount has to fail and notes stays the
  // edited control.
  refuseEnd = true;
  EXPECT_FALSE(window.makeFirstResponder(amount));
  EXPECT_EQ(window.editedControl(), notes) << "a refusal keeps the focus where it was";
}

TEST_F(FocusTest, CodeChangesSendNothingAndEditsSendOneChangeEach) {
  amount->setStringValue("5");
  payee->selectItemWithObjectValue("Gas");
  EXPECT_TRUE(calls.empty());

  ASSERT_TRUE(window.makeFirstResponder(amount));
  EXPECT_EQ(editor().string(), "5");
  EXPECT_EQ(editor().selectedRange(), (TextRange{0, 1})) << "focusing a field selects all of its text";
  // The focus selected the whole "5", so the 7 replaces it and one change is sent. The first
  // deletion then empties the field and sends the second.
  editor().insertText("7");
  editor().deleteBackward();
  editor().deleteBackward();  // nothing left to delete: no change, no notification
  EXPECT_EQ(calls, (std::vector<std::string>{"change:amount=7", "change:amount="}));

  // Code setting the value of the field being edited updates the editor silently.
  calls.clear();
  amount->setStringValue("15");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(editor().string(), "15");
  // A value set by code leaves the caret behind the text, at 2 with length 0, unlike gaining the
  // focus, which selects everything.
  EXPECT_EQ(editor().selectedRange(), (TextRange{2, 0}));
}

TEST_F(FocusTest, RangesAndDeletionsCountUtf16Units) {
  ASSERT_TRUE(window.makeFirstResponder(notes));
  // The literal is split before the b because a hex escape takes in as many hex digits as follow,
  // and b is one: "\x80b" would be read as a single escape.
  editor().insertText(
      "a\xF0\x9F\x98\x80"
      "b");  // a, U+1F600 (a surrogate pair), b
  // One unit for a, two for the surrogate pair and one for b put the caret at 4, although the text
  // has three characters.
  EXPECT_EQ(editor().selectedRange(), (TextRange{4, 0}));
  // Moves from 4 to 3, between the pair and b. The deletion must then take away units 1 and 2
  // together; removing one would leave half a character.
  editor().moveLeft();
  editor().deleteBackward();
  EXPECT_EQ(notes->stringValue(), "ab") << "a surrogate pair is deleted whole";
  editor().moveToEndOfLine();
  editor().deleteToBeginningOfLine();
  EXPECT_EQ(notes->stringValue(), "");
}

TEST_F(FocusTest, TabFollowsTheKeyViewOrderOverShownEnabledFields) {
  ASSERT_TRUE(window.makeFirstResponder(amount));
  std::vector<std::string> visited;
  // Four steps are one more than the three fields that can take the focus, so the list shows the
  // wrap from notes to amount and the start of a second round. The button is passed over as well.
  for (int i = 0; i < 4; ++i) {
    editor().doCommandBySelector(Command::insertTab);
    visited.push_back(focusName());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"payee", "notes", "amount", "payee"}));

  editor().doCommandBySelector(Command::insertBacktab);
  EXPECT_EQ(focusName(), "amount");
  editor().doCommandBySelector(Command::insertBacktab);
  EXPECT_EQ(focusName(), "notes") << "backwards wraps around";
}

TEST_F(FocusTest, CommandsGoToTheDelegateFirstAndOtherwiseTakeTheStandardEffect) {
  ASSERT_TRUE(window.makeFirstResponder(amount));
  editor().insertText("123");
  calls.clear();

  // The caret is at 3 after typing "123". With the command claimed by the delegate it must stay
  // there; once handled is cleared the same command moves it to 2.
  handled = "moveLeft:";
  editor().doCommandBySelector(Command::moveLeft);
  EXPECT_EQ(editor().selectedRange(), (TextRange{3, 0})) << "a handled command has no standard effect";

  handled.clear();
  editor().doCommandBySelector(Command::moveLeft);
  EXPECT_EQ(editor().selectedRange(), (TextRange{2, 0}));

  calls.clear();
  // Return runs in a fixed order: the delegate is offered the command, editing ends with the usual
  // question, the action is sent, and then the field is edited anew with its text selected, hence
  // the range 0 to 3.
  editor().doCommandBySelector(Command::insertNewline);
  EXPECT_EQ(calls, (std::vector<std::string>{"command:amount:insertNewline:", "shouldEnd:amount=123:focus=amount",
                                             "action:amount"}));
  EXPECT_EQ(window.editedControl(), amount) << "after Return the field is edited again";
  EXPECT_EQ(editor().selectedRange(), (TextRange{0, 3}));

  handled = "insertTab:";
  editor().doCommandBySelector(Command::insertTab);
  EXPECT_EQ(focusName(), "amount");
}

TEST_F(FocusTest, ButtonClicksDoNotTakeTheFocus) {
  ASSERT_TRUE(window.makeFirstResponder(amount));
  EXPECT_TRUE(button->performClick());
  EXPECT_EQ(window.editedControl(), amount);
  // A disabled button reports the click as not performed, which is what the false result stands
  // for.
  button->setEnabled(false);
  EXPECT_FALSE(button->performClick());
}

// The picker offers only what the store can hold: beyond it, the nearest limit.
TEST(DatePickerTest, KeepsToTheDatesTheStoreCanHold) {
  using std::chrono::microseconds;
  // Both limits belong to the permitted range and are kept as they are; a date one microsecond
  // outside, or ten thousand years before the epoch, moves to the nearer limit. The same cases run
  // through the setter used by code and through the gesture.
  DatePicker picker;
  const struct {
    Date given, kept;
  } cases[] = {
      {EarliestStorableDate, EarliestStorableDate},
      {EarliestStorableDate - microseconds(1), EarliestStorableDate},
      {Date{std::chrono::years(-10000)}, EarliestStorableDate},
      {LatestStorableDate, LatestStorableDate},
      {LatestStorableDate + microseconds(1), LatestStorableDate},
  };
  for (const auto& c : cases) {
    picker.setDateValue(c.given);
    EXPECT_EQ(picker.dateValue(), c.kept) << c.given.time_since_epoch().count();
    // Puts the epoch in between, so the check after performSetDateValue cannot pass on the value
    // that setDateValue left behind.
    picker.setDateValue(Date{});
    EXPECT_TRUE(picker.performSetDateValue(c.given));
    EXPECT_EQ(picker.dateValue(), c.kept) << c.given.time_since_epoch().count();
  }
}

TEST_F(FocusTest, InlineCompletionOnTypingButNotOnDeleting) {
  ASSERT_TRUE(window.makeFirstResponder(payee));
  editor().insertText("G");
  EXPECT_EQ(editor().string(), "Gas") << "the base cell completes with the first entry that begins with the text";
  EXPECT_EQ(editor().selectedRange(), (TextRange{1, 2})) << "the completed tail is selected";
  EXPECT_EQ(calls.back(), "change:payee=Gas") << "the delegate sees the completed text";

  // Typing over the selected "as" gives "Gr", which completes to the nine letters of Groceries
  // with the last seven selected.
  editor().insertText("r");  // replaces the selected tail
  EXPECT_EQ(editor().string(), "Groceries");
  EXPECT_EQ(editor().selectedRange(), (TextRange{2, 7}));

  // If deleting completed as typing does, the removed tail would return at once and a person could
  // never shorten the text.
  editor().deleteBackward();  // removes the tail only: no completion comes back
  EXPECT_EQ(editor().string(), "Gr");
  editor().deleteBackward();
  EXPECT_EQ(editor().string(), "G");
  EXPECT_EQ(editor().selectedRange(), (TextRange{1, 0}));

  // Typing in the middle of the text does not complete.
  editor().moveToBeginningOfLine();
  editor().insertText("x");
  EXPECT_EQ(editor().string(), "xG");
}

TEST_F(FocusTest, ComboListGesturesTellTheDelegateInOrder) {
  // Index 1 counts from 0 and means Groceries. The selection is reported while the list is still
  // open, and the action follows after it has closed.
  ASSERT_TRUE(payee->performChooseItemAtIndex(1));
  EXPECT_EQ(calls, (std::vector<std::string>{"popUp:payee", "selection:payee", "dismiss:payee", "action:payee"}));
  EXPECT_EQ(payee->stringValue(), "Groceries");
  EXPECT_EQ(payee->indexOfSelectedItem(), 1);

  // A person's edit that no longer shows the entry deselects it.
  ASSERT_TRUE(window.makeFirstResponder(payee));
  // Gaining the focus selects all of the text, so the caret is first put at the end; otherwise the
  // deletion would empty the box instead of leaving "Grocerie", which matches no entry.
  editor().moveToEndOfLine();
  editor().deleteBackward();
  EXPECT_EQ(payee->indexOfSelectedItem(), -1);

  calls.clear();
  payee->performOpenList();
  // The delegate is offered the cancel command first and does not claim it, so the standard effect
  // closes the list.
  editor().doCommandBySelector(Command::cancelOperation);
  EXPECT_EQ(calls, (std::vector<std::string>{"popUp:payee", "command:payee:cancelOperation:", "dismiss:payee"}));
  EXPECT_FALSE(payee->isListOpen());

  // The list does not outlive the box's editing.
  payee->performOpenList();
  calls.clear();
  ASSERT_TRUE(window.makeFirstResponder(notes));
  // The question about ending comes before the list closes. No action entry appears, as moving the
  // focus away is not the same as pressing Return.
  EXPECT_EQ(calls, (std::vector<std::string>{"shouldEnd:payee=Grocerie:focus=payee", "dismiss:payee"}));
  EXPECT_FALSE(payee->isListOpen());
}

TEST_F(FocusTest, AHiddenViewGivesUpTheFocusAndTheListsItHolds) {
  // The edited field is hidden: its delegate is asked (its end-of-editing steps
  // run) but cannot keep the focus, and the window holds it.
  ASSERT_TRUE(window.makeFirstResponder(amount));
  editor().insertText("12");
  // The same refusal that blocks an ordinary move of the focus must have no effect once the field
  // is hidden.
  refuseEnd = true;
  calls.clear();
  amount->setHidden(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"shouldEnd:amount=12:focus=amount"}));
  EXPECT_EQ(window.editedControl(), nullptr);
  EXPECT_EQ(window.firstResponder(), nullptr);
  refuseEnd = false;

  // A hidden field cannot be focused; the focus stays where it was.
  ASSERT_TRUE(window.makeFirstResponder(notes));
  EXPECT_FALSE(window.makeFirstResponder(amount));
  EXPECT_EQ(window.editedControl(), notes);
  amount->setHidden(false);

  // Return whose action hides the field does not edit it again.
  hideOnAction = true;
  // The action is the last entry because performAction hides notes, which leaves the window no
  // field to edit again.
  editor().doCommandBySelector(Command::insertNewline);
  EXPECT_EQ(calls.back(), "action:notes");
  EXPECT_EQ(window.editedControl(), nullptr);
  hideOnAction = false;
  notes->setHidden(false);

  // Hiding an ancestor hides what is inside: the edited box ends its editing and its list closes.
  ASSERT_TRUE(window.makeFirstResponder(payee));
  payee->performOpenList();
  calls.clear();
  window.contentView()->setHidden(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"shouldEnd:payee=:focus=payee", "dismiss:payee"}));
  EXPECT_EQ(window.editedControl(), nullptr);
  EXPECT_FALSE(payee->isListOpen());

  // Hiding a box that is not edited closes its list and leaves the focus alone.
  window.contentView()->setHidden(false);
  ASSERT_TRUE(window.makeFirstResponder(amount));
  payee->performOpenList();
  calls.clear();
  // No question is expected here, because the editing under way belongs to amount and not to the
  // box.
  payee->setHidden(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"dismiss:payee"}));
  EXPECT_EQ(window.editedControl(), amount);
}

// The widget's combo box primes the field editor when it gains the focus
// empty, through an override of becomeFirstResponder.
TEST_F(FocusTest, BecomeFirstResponderCanBeOverridden) {
  auto* primed = static_cast<LQMacAddComboBox*>(window.contentView()->addSubview(std::make_unique<LQMacAddComboBox>()));
  primed->setIdentifier("primed");
  primed->setDelegate(this);
  ASSERT_TRUE(window.makeFirstResponder(primed));
  EXPECT_EQ(calls, (std::vector<std::string>{"change:primed= ", "change:primed="}));
  EXPECT_EQ(primed->stringValue(), "");
  EXPECT_FALSE(window.fieldEditor().canUndo()) << "the priming is the field's own, not the person's to undo";
}

// Undo and redo step through the person's edits of one editing session: a run
// of typing (with its completion) is one step, a deletion another, a change
// code makes between edits a third; each step reaches the field and its
// delegate as an edit does, and a new edit forgets what could be redone.
TEST_F(FocusTest, UndoAndRedoStepThroughTheEditsOfOneEditingSession) {
  ASSERT_TRUE(window.makeFirstResponder(payee));
  editor().insertText("G");
  editor().insertText("r");   // completes to "Groceries"
  editor().deleteBackward();  // the completed tail
  payee->setStringValue("GRILL");
  calls.clear();
  struct Step {
    std::string_view command;
    const char* text;
  };
  const Step steps[] = {{Command::undo, "Gr"},    {Command::undo, "Groceries"}, {Command::undo, ""},
                        {Command::undo, ""},      {Command::redo, "Groceries"}, {Command::redo, "Gr"},
                        {Command::redo, "GRILL"}, {Command::redo, "GRILL"},     {Command::undo, "Gr"}};
  for (const Step& step : steps) {
    editor().doCommandBySelector(step.command);
    EXPECT_EQ(editor().string(), step.text) << step.command;
    EXPECT_EQ(payee->stringValue(), step.text) << step.command;
  }
  EXPECT_EQ(calls.back(), "change:payee=Gr");
  EXPECT_EQ(editor().selectedRange(), (TextRange{2, 0})) << "the caret as it was before the change";

  editor().insertText("x");
  EXPECT_FALSE(editor().canRedo()) << "a new edit forgets what could be redone";
  handled = Command::undo;
  editor().doCommandBySelector(Command::undo);
  EXPECT_EQ(editor().string(), "Grx") << "a command the delegate takes has no standard effect";

  // A new editing session starts with nothing to undo.
  ASSERT_TRUE(window.makeFirstResponder(amount));
  ASSERT_TRUE(window.makeFirstResponder(payee));
  EXPECT_FALSE(editor().canUndo());
}

}  // namespace
}  // namespace lq
