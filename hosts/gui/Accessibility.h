// What assistive technology learns of the desktop host's window and controls:
// names in the person's language, roles, values and the events a screen
// reader speaks, where Qt's own interfaces would mislead or stay silent.
#pragma once

#include <string>

#include <QComboBox>
#include <QString>

namespace lq::gui {

// A pop-up button of the model: a combo box that takes the keyboard focus only
// through the window's key order. To assistive technology it is a combo box
// named, as on this platform, by the chosen item, and labelled by the label of
// its row (From, To); without such a label its accessible name ("Account")
// becomes its description. Its text is the chosen item, and its child is the
// menu, whose items read their detail (currency, owner) after the title and
// whose chosen item is selected.
class PopUpBox : public QComboBox {
  Q_OBJECT

 public:
  // The item data role of an item's detail, drawn after its title in the open menu.
  static constexpr int DetailRole = Qt::UserRole + 1;

  explicit PopUpBox(QWidget* parent = nullptr);
  // Sets the detail of item `index`: shown in the open menu and read out with its title.
  void setItemDetail(int index, const QString& detail);
};

// Installs the accessible interfaces of the host's own widgets (the window as
// a frame, the text fields, the date, the pop-ups, the segment bar as a group
// of radio buttons, the status line as a status bar with its notification);
// once per process, before the first window.
void installAccessibleInterfaces();

// The accessible name of the control with outlet name `identifier`, in the
// person's language; "" when the control's own text names it (buttons, labels).
QString accessibleNameFor(const std::string& identifier);

// The accessible name of a combo box's list button, for the field named `fieldName`.
QString listButtonName(const QString& fieldName);

}  // namespace lq::gui
