// Accessible names from the hosts' text table, and the interfaces for the segment bar and the pop-up buttons.
#include "hosts/gui/Accessibility.h"

#include <string_view>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

#include "hosts/common/HostText.h"
#include "hosts/gui/ControlWidgets.h"
#include "hosts/gui/Look.h"

namespace lq::gui {

namespace {

// Controls that show no text of their own that could name them (the text
// fields show a placeholder only while empty).
struct NamedControl {
  std::string_view identifier;
  std::string_view key;
};
constexpr NamedControl namedControls[] = {
    {"sourceAmountTextField", "Amount"},
    {"destinationAmountTextField", "Converted amount"},
    {"descriptionComboBox", "Description"},
    {"categoryComboBox", "Category"},
    {"payeeComboBox", "Payee"},
    {"tagComboBox", "Tag"},
    {"notesTextField", "Notes"},
    {"datePicker", "Date"},
    {"segmentControl", "Transaction type"},
    {"singleAccountPopUpButton", "Account"},
};

class SegmentGroupAccessible : public QAccessibleWidget {
 public:
  explicit SegmentGroupAccessible(QWidget* bar) : QAccessibleWidget(bar, QAccessible::Grouping) {}
};

class PopUpAccessible : public QAccessibleWidget {
 public:
  explicit PopUpAccessible(PopUpBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return box()->currentText();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = box()->view() != nullptr && box()->view()->isVisible();
    return state;
  }
  QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      box()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  PopUpBox* box() const { return static_cast<PopUpBox*>(widget()); }
};

QAccessibleInterface* hostInterfaces(const QString&, QObject* object) {
  if (auto* box = qobject_cast<PopUpBox*>(object)) return new PopUpAccessible(box);
  if (auto* bar = qobject_cast<SegmentBar*>(object)) return new SegmentGroupAccessible(bar);
  return nullptr;
}

}  // namespace

PopUpBox::PopUpBox(QWidget* parent) : QComboBox(parent) {}

void installAccessibleInterfaces() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(hostInterfaces);
}

QString accessibleNameFor(const std::string& identifier) {
  for (const NamedControl& named : namedControls) {
    if (named.identifier == identifier) return toQString(hostText(named.key));
  }
  return {};
}

QString listButtonName(const QString& fieldName) {
  return toQString(hostText("Show the list for %1")).replace(QStringLiteral("%1"), fieldName);
}

}  // namespace lq::gui
