// Implements the per-mode layout: constraint constants and control flags from two tables
// (constantsByMode, controlsByMode), then the lists.
#include <optional>
#include <string>
#include <vector>

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "lq/Identifiers.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/presentation/ExtraOptionsPanel.h"
#include "widget/presentation/LQAddViewMacWidget.h"

namespace lq {

namespace {

// ---- Table cells ----------------------------------------------------------------

// A constraint cell: a fixed constant, "keep", or a constant that depends on the conditions below.
enum class Rule {
  // Evaluates to nothing, so the constraint keeps whatever an earlier layout or the opening of the
  // panel gave it. As the first enumerator it is also the value of a cell left out of a row: a row
  // with too few cells leaves its last columns alone.
  Keep,
  Value,
  CollapsedButtonArea,  // 21 on an old system, else 41
  TagRow,               // 29 if tags, else 0
  PanelView,            // open: the panel's height with or without the check box; closed: keep
  PanelButtonRow,       // closed: the panel button's row; open: keep
  CheckBoxHeight,       // open: the check box's height if pending, else 0; closed: keep
  CheckBoxBottom,       // open: the space below the check box if pending, else 0; closed: keep
};
struct Constant {
  Rule rule;
  // Read only under Rule::Value; the other rules work out their number from the conditions and
  // ignore this one.
  double value = 0;
};
constexpr Constant keep{Rule::Keep};
constexpr Constant value(double v) { return {Rule::Value, v}; }

// A control cell: its hidden flag and, where the row sets it, its enabled flag.
enum class Shown { Keep, Yes, No, IfTags, IfPanelOpen, CheckBox /* open: if pending; closed: no */ };
// Keep differs from No: it leaves the control's enabled flag as it was, where No switches the
// control off.
enum class Enabled { Keep, Yes, No };
struct Flags {
  Shown shown;
  // Lets a cell name only its visibility, as shown and hidden below do, without touching whether
  // the control is enabled.
  Enabled enabled = Enabled::Keep;
};
constexpr Flags keepFlags{Shown::Keep};
constexpr Flags shown{Shown::Yes};
constexpr Flags hidden{Shown::No};

// What the rules depend on, read once per layout.
struct Conditions {
  bool oldVersion = false;
  // This flag and tags are filled in only for the expense and income column. In the other columns
  // they stay false whatever the settings say, so a rule that depends on them belongs in that
  // column only.
  bool pending = false;
  bool tags = false;
  bool panelOpen = false;
};

// Turns a cell into the constant to set, or nothing when the constraint must not be touched.
// Nothing and 0 are different answers: 0 collapses the row, nothing leaves its present height.
std::optional<double> evaluate(const Constant& cell, const Conditions& c) {
  switch (cell.rule) {
    case Rule::Keep:
      return std::nullopt;
    case Rule::Value:
      return cell.value;
    case Rule::CollapsedButtonArea:
      return c.oldVersion ? 21 : 41;
    case Rule::TagRow:
      return c.tags ? 29 : 0;
    case Rule::PanelView:
      // A closed panel keeps its height, which is how a layout avoids opening it. After the
      // collapsed layout has set 0, an expense layout finds the panel closed, leaves the 0 and
      // gives the button row 17.
      if (!c.panelOpen) return std::nullopt;
      return c.pending ? extraOptionsPanel::HeightWithCheckBox : extraOptionsPanel::HeightWithoutCheckBox;
    case Rule::PanelButtonRow:
      // The reverse of the panel's own rule: while the panel is open its button row is left alone,
      // since opening the panel has already set that row to 0.
      if (c.panelOpen) return std::nullopt;
      return extraOptionsPanel::ButtonRowHeight;
    case Rule::CheckBoxHeight:
      if (!c.panelOpen) return std::nullopt;
      // An open panel with the check box is 107 high, with 14 for the box and 8 for the space
      // below it; without it the panel is 85 and both of these are 0. All three follow the same
      // pending flag, so they must be changed together.
      return c.pending ? extraOptionsPanel::CheckBoxHeight : 0;
    case Rule::CheckBoxBottom:
      if (!c.panelOpen) return std::nullopt;
      return c.pending ? extraOptionsPanel::CheckBoxBottomSpace : 0;
  }
  // Reached only by a value outside the enumeration, as each rule returns above; such a cell
  // counts as keep.
  return std::nullopt;
}

// The answer is true for visible, the opposite of what setHidden takes, so the caller has to
// negate it. Nothing means the hidden flag stays as it is.
std::optional<bool> evaluate(Shown cell, const Conditions& c) {
  switch (cell) {
    case Shown::Keep:
      return std::nullopt;
    case Shown::Yes:
      return true;
    case Shown::No:
      return false;
    case Shown::IfTags:
      return c.tags;
    case Shown::IfPanelOpen:
      return c.panelOpen;
    case Shown::CheckBox:
      // With the panel closed this answers false rather than nothing, so the check box is hidden
      // then, while its height and bottom space rules keep their constants.
      return c.panelOpen && c.pending;
  }
  return std::nullopt;
}

// The tables' columns: collapsed; expense and income; transfer; transfer with conversion.
enum Column { Collapsed, SingleAccount, Transfer, TransferWithConversion, ColumnCount };

// Expense and income share one column, so a difference between those two cannot be expressed in
// the tables.
Column columnForMode(std::uint64_t mode) {
  switch (mode) {
    case ViewModeCollapsed:
      return Collapsed;
    case ViewModeExpense:
    case ViewModeIncome:
      return SingleAccount;
    case ViewModeTransferWithConversion:
      return TransferWithConversion;
    // Plain transfer arrives here, and so does any mode value not named above.
    default:
      return Transfer;
  }
}

struct ConstantRow {
  // Not owned: the row only points at the controller's outlet for the length of one layout. The
  // outlet is used without a null check whenever its cell gives a constant.
  LayoutConstraint* outlet;
  // Indexed by Column, so the cells must stand in the order of that enumeration.
  Constant byColumn[ColumnCount];
};
struct FlagsRow {
  // Held as views because the main view stands in the same table as the controls; the enabled flag
  // is applied only to those that turn out to be a Control.
  std::vector<View*> controls;
  Flags byColumn[ColumnCount];
};

}  // namespace

// ---- The layout --------------------------------------------------------------------

void TodayViewController::updateViewBasedOnMode() {
  // The tables come first and hand back the tags setting they used, so that the tag row's
  // visibility and the refilling of its list rest on the same reading.
  const bool tags = applyModeTables();
  if (_viewMode == ViewModeCollapsed) return;  // no list is reloaded while collapsed
  refillListsForMode(tags);
}

// Builds both tables from the outlets, picks the mode's column and applies the control flags, then
// the constants. The transfer columns keep many constants, such as the 28 of the amount field, so
// they build on an earlier expense or income layout: straight after the collapsed one those
// heights would still be 0. Returns the tags setting, which is false outside the expense and
// income column.
bool TodayViewController::applyModeTables() {
  // clang-format off
  // Constraint constants by mode.
  //  outlet                                          collapsed                           expense, income              transfer     conversion
  const ConstantRow constantsByMode[] = {
    {segmentControlViewHeightConstraint,              {value(0),                          value(43),                   keep,        keep}},
    {dateNotesViewHeightConstraint,                   {value(0),                          {Rule::PanelView},           keep,        keep}},
    {dateNotesButtonHeightConstraint,                 {value(0),                          {Rule::PanelButtonRow},      keep,        keep}},
    {clearedCheckBoxHeightConstraint,                 {keep,                              {Rule::CheckBoxHeight},      keep,        keep}},
    {clearedCheckBoxBottomSpaceConstraint,            {keep,                              {Rule::CheckBoxBottom},      keep,        keep}},
    {destinationAmountViewHeightConstraint,           {value(0),                          value(0),                    value(0),    value(37)}},
    {sourceCurrencyViewWidthConstraint,               {keep,                              value(0),                    value(0),    value(50)}},
    {destinationCurrencyViewWidthConstraint,          {keep,                              value(0),                    value(0),    value(50)}},
    {transfersViewHeightConstraint,                   {value(0),                          value(0),                    value(85),   value(85)}},
    {categoryPayeeViewHeightConstraint,               {value(0),                          value(58),                   value(0),    value(0)}},
    {singleAccountViewHeightConstraint,               {value(0),                          value(43),                   value(0),    value(0)}},
    {tagViewHeightConstraint,                         {value(0),                          {Rule::TagRow},              value(0),    value(0)}},
    {sourceAmountTextFieldHeightConstraint,           {value(0),                          value(28),                   keep,        keep}},
    {descriptionComboBoxHeightConstraint,             {value(0),                          value(20),                   keep,        keep}},
    {doneButtonHeightConstraint,                      {value(0),                          value(22),                   keep,        keep}},
    {cancelButtonHeightConstraint,                    {value(0),                          value(22),                   keep,        keep}},
    {segmentControllerSourceAccountHeightConstraint,  {value(0),                          value(14),                   keep,        keep}},
    {segmentControllerSourceCurrencyHeightConstraint, {value(0),                          value(14),                   keep,        keep}},
    {amountsSpaceHeightConstraint,                    {value(0),                          value(9),                    keep,        keep}},
    {currenciesSpaceHeightConstraint,                 {value(0),                          value(9),                    keep,        keep}},
    {descriptionBoxTopSpaceHeightConstraint,          {value(0),                          value(9),                    keep,        keep}},
    {descriptionBoxBottomSpaceHeightConstraint,       {value(0),                          value(8),                    keep,        keep}},
    {dateNotesButtonTopSpaceHeightConstraint,         {value(0),                          value(11),                   keep,        keep}},
    {cancelButtonTopSpaceHeightConstraint,            {value(0),                          value(14),                   keep,        keep}},
    {cancelButtonBottomSpaceHeightConstraint,         {value(0),                          value(20),                   keep,        keep}},
    {doneButtonBottomSpaceHeightConstraint,           {value(0),                          value(20),                   keep,        keep}},
    {addNewTransactionButtomTopSpaceConstraint,       {value(0),                          value(0),                    keep,        keep}},
    {addNewTransactionViewHeightConstraint,           {{Rule::CollapsedButtonArea},       value(0),                    keep,        keep}},
  };

  // Controls shown, hidden, enabled by mode.
  //  controls                                                                  collapsed  expense, income            transfer                  conversion
  const FlagsRow controlsByMode[] = {
    {{mainView},                                                               {hidden,    shown,                     shown,                    shown}},
    {{addNewTransactionButton},                                                {shown,     hidden,                    hidden,                   hidden}},
    {{categoryComboBox, payeeComboBox},                                        {keepFlags, shown,                     hidden,                   hidden}},
    {{singleAccountPopUpButton},                                               {keepFlags, shown,                     hidden,                   hidden}},
    {{fromAccountLabel, fromAccountPopUpButton, toAccountLabel, toAccountPopUpButton},
                                                                               {keepFlags, hidden,                    shown,                    shown}},
    {{tagComboBox},                                                            {keepFlags, {Shown::IfTags},           hidden,                   hidden}},
    {{sourceCurrencyLabel, destinationCurrencyLabel},                          {keepFlags, hidden,                    hidden,                   shown}},
    {{destinationAmountTextField},                                             {keepFlags, {Shown::No, Enabled::No},  {Shown::No, Enabled::Yes}, {Shown::Yes, Enabled::Yes}}},
    {{notesTextField, datePicker},                                             {keepFlags, {Shown::IfPanelOpen},      keepFlags,                keepFlags}},
    {{clearedCheckBoxButton},                                                  {keepFlags, {Shown::CheckBox},         keepFlags,                keepFlags}},
  };
  // clang-format on

  const Column column = columnForMode(_viewMode);
  Conditions conditions;
  conditions.oldVersion = runningOldVersion;
  conditions.panelOpen = extraOptionsPanelIsOpen();  // before the constants change the panel's height
  // Only this column holds rules that ask for pending or tags, so the other modes are laid out
  // without reading the settings.
  if (column == SingleAccount) {
    // The settings are read afresh at every layout that uses them.
    const UserDefaults::Snapshot defaults =
        openingDefaults ? *openingDefaults : UserDefaults(std::string(AppGroupSuiteName)).snapshot();
    // Both flags come from one snapshot, so a setting changed during the layout cannot mix old and
    // new values.
    conditions.pending = defaults.boolForKey(DefaultsKey::pendingStatusShouldBeDisplayed);
    conditions.tags = defaults.boolForKey(DefaultsKey::tagsEnabledToUse);
  }

  for (const FlagsRow& row : controlsByMode) {
    const Flags& flags = row.byColumn[column];
    // Evaluated once for the row, so all its controls get the same visibility.
    const std::optional<bool> show = evaluate(flags.shown, conditions);
    for (View* view : row.controls) {
      if (show) view->setHidden(!*show);
      // The cast gives null for a view that is no Control, which then has no enabled flag to set.
      // Visibility and enabling are independent: the destination amount is hidden in a plain
      // transfer yet enabled, and in expense or income both hidden and disabled.
      if (auto* control = dynamic_cast<Control*>(view); control && flags.enabled != Enabled::Keep) {
        control->setEnabled(flags.enabled == Enabled::Yes);
      }
    }
  }
  for (const ConstantRow& row : constantsByMode) {
    // The condition tests whether there is a constant, not whether it is nonzero, so a 0 is
    // applied and only a kept cell is skipped.
    if (auto constant = evaluate(row.byColumn[column], conditions)) row.outlet->setConstant(*constant);
  }
  return conditions.tags;
}

// Refills only the lists the mode shows, all for the same owner and the same store version. It
// works out the column again from the view mode, so the mode must not change between the tables
// and this call.
void TodayViewController::refillListsForMode(bool tags) {
  const Column column = columnForMode(_viewMode);
  auto source = sourceAccountObject();
  // Empty both when there is no source account and when the account has no owner name; the lists
  // are then asked for without an owner.
  const std::optional<std::string> owner =
      source ? source->stringValueForKey(LQAttribute::ownerName) : std::optional<std::string>();
  // Taken before the first list is read: a box keeps its list only while the
  // store is still as it was before that list was read.
  const std::optional<StoreContentVersion> version =
      LQDataCloudController::sharedManager().managedObjectContext()->contentVersion();
  // Captures by reference, which holds because it is called only within this method.
  auto refill = [&](ComboBox* box, const char* entity) { refillSuggestionList(box, entity, owner, version); };

  if (column == SingleAccount) {
    // Three equal segments, each from the control's current frame.
    for (std::int64_t segment = 0; segment < 3; ++segment) {
      // The three segments share the control's width less 8: a control 308 wide gives each (308 -
      // 8) / 3 = 100.
      segmentControl->setWidth_forSegment((segmentControl->frame().size.width - 8) / 3, segment);
    }
    refill(descriptionComboBox, LQEntity::Description);
    refill(categoryComboBox, LQEntity::Category);
    refill(payeeComboBox, LQEntity::Payee);
    // With tags off, the tag box's list, its selection and the form's tag value are all left as
    // they were.
    if (tags) {
      // Filled before the default tag is selected below, since a combo box can select only a value
      // that is in its list.
      refill(tagComboBox, LQEntity::Tag);
      // The owner is handed over before the default tag is asked for, so that the question is put
      // for the account now chosen.
      metadataController->setOwnerName(owner);
      if (auto tag = metadataController->defaultTagNameForTransactions()) {
        // The form's value and the box's selection are set together so they agree. This replaces
        // the tag the form held at each expense or income layout with tags on; without a default
        // tag both stay.
        form.tagValue = *tag;
        tagComboBox->selectItemWithObjectValue(form.tagValue);
      }
    }
    return;
  }

  if (column == TransferWithConversion) {
    // A label whose account is missing keeps the text it had.
    auto currencyCode = [](const std::shared_ptr<ManagedObject>& account) -> std::optional<std::string> {
      // The account must not be null; both callers below check that first.
      auto currency = account->objectForKey(LQAttribute::currency);
      return currency ? currency->stringValueForKey(LQAttribute::code) : std::nullopt;
    };
    // An account without a currency, or whose currency has no code, empties the label, so that the
    // code of a previously chosen account does not stay beside the amount.
    if (source) sourceCurrencyLabel->setStringValue(currencyCode(source).value_or(""));
    if (auto destination = destinationAccountObject()) {
      destinationCurrencyLabel->setStringValue(currencyCode(destination).value_or(""));
    }
  }
  // Reached by both transfer columns. Description is the only suggestion box they show, so the
  // category, payee and tag lists wait for the next expense or income layout.
  refill(descriptionComboBox, LQEntity::Description);
}

}  // namespace lq
