// What assistive technology learns of the desktop host's controls: names in
// the person's language, and roles where Qt's own would mislead.
#pragma once

#include <string>

#include <QComboBox>
#include <QString>

namespace lq::gui {

// A pop-up button of the model: a combo box that takes the keyboard focus only
// through the window's key order. To assistive technology it is a combo box
// named by its accessible name (the label of its row), with the chosen item as
// its value (Qt's own interface names it by its value on this platform).
class PopUpBox : public QComboBox {
  Q_OBJECT

 public:
  explicit PopUpBox(QWidget* parent = nullptr);
};

// Installs the accessible interfaces of the host's own widgets (the segment
// bar as a group of radio buttons, PopUpBox); once per process, before the
// first window.
void installAccessibleInterfaces();

// The accessible name of the control with outlet name `identifier`, in the
// person's language; "" when the control's own text names it (buttons, labels).
QString accessibleNameFor(const std::string& identifier);

// The accessible name of a combo box's list button, for the field named `fieldName`.
QString listButtonName(const QString& fieldName);

}  // namespace lq::gui
