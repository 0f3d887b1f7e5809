// The widget controller's action table.
#include "platform/ui/WidgetController.h"

namespace lq {

// Fills the inherited action table during construction, so that performAction can reach this
// controller's methods by name. Each callback captures `this` and lives in a table owned by the
// same object.
WidgetController::WidgetController() {
  declareAction("showNewTransactionForm", [this](Control* s) { showNewTransactionForm(s); });
  declareAction("hide", [this](Control* s) { hide(s); });
  declareAction("done", [this](Control* s) { done(s); });
  // Lookup matches the key exactly as spelled, so changing it here means changing whatever names
  // it.
  declareAction("accountSeleted", [this](Control* s) { accountSeleted(s); });
  declareAction("transactionTypeChanged", [this](Control* s) { transactionTypeChanged(s); });
  declareAction("transactionParameterChanged", [this](Control* s) { transactionParameterChanged(s); });
  declareAction("showDateAndNotesView", [this](Control* s) { showDateAndNotesView(s); });
  declareAction("transactionDateChanged", [this](Control* s) { transactionDateChanged(s); });
  declareAction("clearedCheckBoxChanged", [this](Control* s) { clearedCheckBoxChanged(s); });
}

}  // namespace lq
