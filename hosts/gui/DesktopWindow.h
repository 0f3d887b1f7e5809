// The widget in a Qt window: every view of the control model mirrored by a Qt
// widget at the frame the model's layout pass gives it, a person's input fed
// back through the extension host, and the main queue drained from Qt's loop.
// Under the widget, the window's status line shows what the widget reports
// (a save that did not reach the store) until the form is opened again.
//
// Keyboard: the model's first responder decides while a field is being
// edited. Otherwise Qt's focus may rest on a button, check box, segment,
// pop-up or the date control, so that the keyboard reaches every control:
// Tab and Shift-Tab go along the widget's full key order (the terminal host's
// too) and then the status line's offer button while it shows, Return and
// Space press a focused button, Left and Right choose the
// neighbouring segment, Up and Down the neighbouring pop-up item (Space,
// Return, F4 or Alt-Down open its menu), and Escape presses Cancel unless a
// list or menu is open, which it closes. Ctrl+Z undoes the typing in the
// field being edited and elsewhere takes the status line's offer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

class QPushButton;

#include "hosts/gui/Gestures.h"

namespace lq {
class Button;
class DatePicker;
class PopUpButton;
}  // namespace lq

namespace lq::gui {

class CandidateStrip;
class FieldLineEdit;
class StatusLine;

class DesktopWindow : public QWidget, public GestureSink {
  Q_OBJECT

 public:
  // Builds the Qt widgets for `host`'s layout. The host must outlive the window.
  explicit DesktopWindow(ExtensionHost& host, QWidget* parent = nullptr);
  ~DesktopWindow() override;

  // GestureSink
  void perform(const std::function<Outcome(ExtensionHost&)>& gesture) override;
  ExtensionHost& host() override { return host_; }
  bool isMirroring() const override { return mirroring_; }
  void moveKeyFocus(int direction, View* from) override;
  void pressCancel() override;

  // Brings every Qt widget in line with the model: a layout pass, then frames,
  // flags, texts, lists, selections, the focus, the candidate strip and the
  // window's size. Changes of the model arrange one by themselves.
  void mirror();

  // The Qt widget that shows the view named `name` (its outlet name), or null.
  QWidget* widgetFor(std::string_view name) const;
  // The line edit of a text field or combo box, or null.
  FieldLineEdit* fieldFor(std::string_view name) const;
  CandidateStrip* candidateStrip() const { return strip_; }
  // The status line's As last time chip; hidden while the line offers none.
  QPushButton* lastTimeChip() const { return lastTime_; }
  StatusLine* statusLine() const { return status_; }
  // The form's height as the model's layout gives it for the current mode.
  int formHeight() const;
  // The control other than a text field that holds the keyboard focus, or null.
  Control* keyFocusControl() const;
  // Whether the new transaction's form is open.
  bool formIsOpen() const;
  // Opens the form as a click on the collapsed widget's one button does; an
  // open form is left as it is.
  void openForm();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Qt's own focus chain is not used: the window keeps the focus when a focused control goes.
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void drainMainQueue();
  void mirrorAnnotations();
  struct Binding {
    View* view;
    QWidget* widget;
    std::function<void()> mirror;  // the view's own properties, besides frame and hidden flag
  };
  void build(View* view, QWidget* parent);
  const Binding* bindingFor(const QWidget* widget) const;
  // The widget that takes Qt's focus for `view` (a segment bar's chosen segment).
  QWidget* focusTargetFor(View* view) const;
  // Keys for a focused control other than a text field; true when taken.
  bool handleControlKey(Control* control, QWidget* target, QKeyEvent* event);
  // Keys for the status line's offer button (a stop of the key order while it shows); true when taken.
  bool handleOfferKey(QKeyEvent* event);
  bool offerIsShown() const;
  // Gives the keyboard focus to the offer's button, or to `control` (into a field through the host).
  void focusOffer();
  void focusControl(Control* control);
  void restyle();
  QWidget* makeWidget(View* view, QWidget* parent, std::function<void()>& mirror);
  QWidget* makeLabel(TextField* textField, QWidget* parent, std::function<void()>& mirror);
  QWidget* makePopUpBox(PopUpButton* popUp, QWidget* parent, std::function<void()>& mirror);
  QWidget* makeDateEdit(DatePicker* picker, QWidget* parent, std::function<void()>& mirror);
  QWidget* makeCheckBox(Button* button, QWidget* parent, std::function<void()>& mirror);
  QWidget* makePushButton(Button* button, QWidget* parent, std::function<void()>& mirror);
  QWidget* makeContainer(View* view, QWidget* parent, std::function<void()>& mirror);
  void mirrorFocus();
  void scheduleMirror();
  // Presses the only control shown when it is a button (the collapsed widget's); false when there is none.
  bool pressSoleButton();
  // Clears the status line when the form has opened since the last call.
  void noteFormOpening();
  // The status line in its row, and the As last time chip at its end while it
  // shows; answers the line's height, as many lines as its text wraps to.
  int placeStatusLine();

  ExtensionHost& host_;
  QWidget* form_ = nullptr;
  CandidateStrip* strip_ = nullptr;
  StatusLine* status_ = nullptr;
  QPushButton* lastTime_ = nullptr;
  int statusTop_ = 0;  // the status row's place, as the last mirroring left it
  int statusWidth_ = 0;
  std::vector<Binding> bindings_;
  int observerToken_ = 0;
  bool mirroring_ = false;
  bool mirrorScheduled_ = false;
  bool shownBefore_ = false;
  bool translucent_ = false;
  bool focusPending_ = false;
  bool formWasOpen_ = false;
  bool restyling_ = false;
  TextField* lastEdited_ = nullptr;
  std::shared_ptr<std::atomic<bool>> wakePending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace lq::gui
