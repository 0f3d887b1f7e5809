// The desktop host's window: mirroring the control model into Qt widgets and feeding a person's input back.
//
// [SECTION] Helpers
// [SECTION] Construction
// [SECTION] Mirroring
// [SECTION] Events
#include "hosts/gui/DesktopWindow.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

#include "hosts/common/HostText.h"
#include "hosts/common/KeyViewOrder.h"
#include "hosts/common/TypedCandidates.h"
#include "hosts/gui/Accessibility.h"
#include "hosts/gui/ControlWidgets.h"
#include "hosts/gui/DateEdit.h"
#include "hosts/gui/FieldWidgets.h"
#include "hosts/gui/Look.h"
#include "hosts/gui/StatusLine.h"
#include "platform/base/Dispatch.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace lq::gui {

namespace {

// [SECTION] Helpers

QRect toQRect(const Rect& rect) {
  auto round = [](double v) { return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5); };
  int x = round(rect.minX());
  int y = round(rect.minY());
  return QRect(x, y, round(rect.maxX()) - x, round(rect.maxY()) - y);
}

QDateTime toQDateTime(Date date) {
  auto ms = std::chrono::floor<std::chrono::milliseconds>(date).time_since_epoch().count();
  return QDateTime::fromMSecsSinceEpoch(ms);  // shown in local time
}

Date fromQDateTime(const QDateTime& dateTime) { return Date(std::chrono::milliseconds(dateTime.toMSecsSinceEpoch())); }

// The editor offers what the store can hold, within what Qt's editor can show
// (it starts no earlier than the year 100) and with four-digit local years.
void limitToStorableDates(QDateTimeEdit* edit) {
  QDateTime earliest = std::max(toQDateTime(EarliestStorableDate), QDateTime(QDate(100, 1, 1), QTime(0, 0)));
  QDateTime latest = std::min(toQDateTime(LatestStorableDate), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
  edit->setDateTimeRange(earliest, latest);
}

QString displayFormat(std::uint32_t elements) {
  bool date = (elements & DatePickerElementYearMonthDay) != 0;
  bool time = (elements & DatePickerElementHourMinute) != 0;
  if (date && time) return QStringLiteral("d MMM yyyy   HH:mm");
  if (time) return QStringLiteral("HH:mm");
  return QStringLiteral("d MMM yyyy");
}

// The candidate item of the focused suggestion box, when the focus is in one.
const CandidateListTouchBarItem* focusedCandidateItem(Window& window) {
  if (dynamic_cast<ComboBox*>(window.editedControl()) == nullptr) return nullptr;
  TouchBar* bar = window.currentTouchBar();
  if (bar == nullptr) return nullptr;
  for (TouchBarItem* item : bar->items()) {
    if (auto* candidates = dynamic_cast<CandidateListTouchBarItem*>(item)) return candidates;
  }
  return nullptr;
}

// The look the widget asks for: the first appearance given to a container view.
std::string formAppearance(const View* view) {
  if (dynamic_cast<const Control*>(view) == nullptr && !view->appearance().empty()) return view->appearance();
  for (const auto& subview : view->subviews()) {
    std::string found = formAppearance(subview.get());
    if (!found.empty()) return found;
  }
  return {};
}

// Whether the form is open: its Cancel button could be seen, with every view
// around it shown and none squeezed to nothing.
bool formOpenIn(Window& window) {
  View* cancel = window.buttonWithKeyEquivalent("\x1b");
  for (View* view = cancel; view != nullptr; view = view->superview()) {
    if (view->isHidden() || view->frame().isEmpty()) return false;
  }
  return cancel != nullptr;
}

// A pop-up is named by the label in its row (From, To), else by what it chooses.
QString popUpName(const PopUpButton& popUp) {
  if (View* row = popUp.superview()) {
    for (const auto& sibling : row->subviews()) {
      auto* label = dynamic_cast<TextField*>(sibling.get());
      if (label != nullptr && !label->isEditable() && !label->stringValue().empty())
        return toQString(label->stringValue());
    }
  }
  return accessibleNameFor(popUp.identifier());
}

std::string buttonTitle(const Button& button) {
  return button.attributedTitle() ? button.attributedTitle()->string : button.title();
}

// Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y: the host library's Undo and Redo keys;
// Ctrl+L its As last time.
std::optional<Key> hostLibraryKey(const QKeyEvent& event) {
  if (event.matches(QKeySequence::Undo)) return Key::Undo;
  Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (event.key() == Qt::Key_L && modifiers == Qt::ControlModifier) return Key::AsLastTime;
  if (event.matches(QKeySequence::Redo) || (event.key() == Qt::Key_Y && modifiers == Qt::ControlModifier))
    return Key::Redo;
  return std::nullopt;
}

bool isArrow(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// What the offer's button does, and that Ctrl+Z does it where nothing is being typed.
QString offerToolTip(StatusModel::Offer offer) {
  switch (offer) {
    case StatusModel::Offer::Undo:
      return toQString(hostText("Take back the last save (Ctrl+Z where nothing is being typed)"));
    case StatusModel::Offer::Restore:
      return toQString(hostText("Bring back the entry Cancel threw away (Ctrl+Z where nothing is being typed)"));
    case StatusModel::Offer::None:
      break;
  }
  return {};
}

}  // namespace

// [SECTION] Construction

DesktopWindow::DesktopWindow(ExtensionHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setWindowTitle(toQString(host.bundle().displayName.empty() ? host.bundle().identifier : host.bundle().displayName));
  setWindowIcon(applicationIcon(host.bundle().directory));
  setFocusPolicy(Qt::StrongFocus);
  setFont(toQFont(Font::systemFontOfSize(Font::systemFontSize())));
  installAccessibleInterfaces();
  restyle();
  translucent_ = QGuiApplication::platformName() == QLatin1String("wayland");
  if (translucent_) setAttribute(Qt::WA_TranslucentBackground);

  form_ = new QWidget(this);
  form_->setObjectName(QStringLiteral("form"));
  if (View* root = host.window().contentView()) build(root, form_);
  strip_ = new CandidateStrip(*this, this);
  status_ = new StatusLine(this);
  // As last time, a chip at the status line's end while the line offers it.
  // A click leaves the focus where it is; Ctrl+L takes it from anywhere.
  lastTime_ = new QPushButton(this);
  lastTime_->setObjectName(QStringLiteral("asLastTimeButton"));
  lastTime_->setFocusPolicy(Qt::NoFocus);
  lastTime_->setToolTip(toQString(hostText("Fill the empty fields as last time (Ctrl+L)")));
  lastTime_->setAccessibleDescription(lastTime_->toolTip());
  lastTime_->hide();
  connect(lastTime_, &QPushButton::clicked, this,
          [this] { perform([](ExtensionHost& host) { return host.takeLastTimeOffer(); }); });
  // The line shows the status model as it stands after each report; its
  // offer is a gesture like any other.
  // The offer's tool tip and the As last time chip, as the line stands.
  auto showOffers = [this](const StatusModel::Line& line) {
    status_->offerButton()->setToolTip(offerToolTip(line.offer));
    lastTime_->setText(toQString(line.lastTimeLabel));
    if (lastTime_->isVisibleTo(this) != line.lastTime) {
      lastTime_->setVisible(line.lastTime);
      scheduleMirror();  // the line's room changes, and with it where it wraps
    }
  };
  auto showStatus = [this, showOffers] {
    StatusModel::Line line = host_.status().line();
    status_->showLine(line);
    showOffers(line);
  };
  host.status().setListener([this, showOffers](const WidgetStatus& report) {
    StatusModel::Line line = host_.status().line();
    status_->showReport(line, report);
    showOffers(line);
  });
  // A text that wraps onto more lines makes the window higher.
  connect(status_, &StatusLine::textChanged, this, &DesktopWindow::scheduleMirror);
  status_->setRefreshHandler(showStatus);
  status_->setOfferHandler([this, showStatus](StatusModel::Offer offer) {
    perform([offer](ExtensionHost& host) { return host.performStatusOffer(offer); });
    showStatus();
  });

  // The offer's button is a stop of the key order while it shows.
  status_->offerButton()->installEventFilter(this);

  observerToken_ = host.window().addChangeObserver([this](Object&, std::string_view) { scheduleMirror(); });
  // Called on the queuing thread. The posted call goes to the application,
  // which outlives the window, and finds the window, if it still exists, on
  // the main thread.
  MainQueue::shared().setWakeHandler([pending = wakePending_, window = QPointer<DesktopWindow>(this)] {
    if (pending->exchange(true)) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending, window] {
          pending->store(false);
          if (window) window->drainMainQueue();
        },
        Qt::QueuedConnection);
  });
  drainMainQueue();
}

DesktopWindow::~DesktopWindow() {
  // The controls are hidden as the window goes; a date control then has no host to tell.
  for (const Binding& binding : bindings_) {
    if (auto* date = qobject_cast<DateEdit*>(binding.widget)) date->setTypedDateHandlers({}, {});
  }
  host_.status().setListener(nullptr);
  MainQueue::shared().setWakeHandler(nullptr);
  host_.window().removeChangeObserver(observerToken_);
}

void DesktopWindow::build(View* view, QWidget* parent) {
  std::function<void()> mirror;
  QWidget* widget = makeWidget(view, parent, mirror);
  bindings_.push_back(Binding{view, widget, std::move(mirror)});
  for (const auto& subview : view->subviews()) build(subview.get(), widget);
}

namespace {

// Menu items with their detail after the title, dimmed; the closed box shows the title alone.
class MenuDetailDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    QString detail = index.data(PopUpBox::DetailRole).toString();
    if (!detail.isEmpty()) option->text += QStringLiteral("  \u2014  ") + detail;
  }
};

}  // namespace

// Each kind of view has its own Qt widget; `mirror` is set to what brings
// that widget's own properties in line with the view.
QWidget* DesktopWindow::makeWidget(View* view, QWidget* parent, std::function<void()>& mirror) {
  if (auto* combo = dynamic_cast<ComboBox*>(view)) {
    auto* field = new ComboField(combo, *this, parent);
    mirror = [field] { field->mirror(); };
    return field;
  }
  if (auto* textField = dynamic_cast<TextField*>(view)) {
    if (textField->isEditable()) {
      auto* edit = new FieldLineEdit(textField, *this, parent);
      mirror = [edit] { edit->mirror(); };
      return edit;
    }
    return makeLabel(textField, parent, mirror);
  }
  if (auto* segmented = dynamic_cast<SegmentedControl*>(view)) {
    auto* bar = new SegmentBar(segmented, *this, host_.bundle().directory, parent);
    bar->setAccessibleName(accessibleNameFor(view->identifier()));
    for (QPushButton* button : bar->buttons()) button->installEventFilter(this);
    mirror = [bar] { bar->mirror(); };
    return bar;
  }
  if (auto* popUp = dynamic_cast<PopUpButton*>(view)) return makePopUpBox(popUp, parent, mirror);
  if (auto* picker = dynamic_cast<DatePicker*>(view)) return makeDateEdit(picker, parent, mirror);
  if (auto* button = dynamic_cast<Button*>(view)) {
    if (button->buttonType() == Button::Type::CheckBox) return makeCheckBox(button, parent, mirror);
    return makePushButton(button, parent, mirror);
  }
  return makeContainer(view, parent, mirror);
}

QWidget* DesktopWindow::makeLabel(TextField* textField, QWidget* parent, std::function<void()>& mirror) {
  auto* label = new QLabel(parent);
  label->setObjectName(toQString(textField->identifier()));
  if (textField->isSelectable()) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  mirror = [label, textField] {
    // A label that follows a field in its row (a currency) is centred in its room; a caption leads.
    label->setAlignment(textField->frame().minX() > 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    label->setText(toQString(textField->stringValue()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColorInPalette(textField->textColor(), label->parentWidget()->palette(),
                                                              QPalette::WindowText));
    label->setPalette(palette);
    label->setEnabled(textField->isEnabled());
  };
  return label;
}

QWidget* DesktopWindow::makePopUpBox(PopUpButton* popUp, QWidget* parent, std::function<void()>& mirror) {
  std::string name = popUp->identifier();
  auto* box = new PopUpBox(parent);
  box->setObjectName(toQString(name));
  box->setItemDelegate(new MenuDetailDelegate(box));
  // An empty account list is no choice to make: it says so (the status line says how to add accounts).
  box->setPlaceholderText(toQString(hostText("No accounts yet")));
  // The keyboard reaches it through the window's key order; a click leaves the focus where it is.
  box->setFocusPolicy(Qt::TabFocus);
  box->installEventFilter(this);
  connect(box, &QComboBox::activated, this, [this, box, name](int index) {
    std::string title = fromQString(box->itemText(index));
    perform([name, title](ExtensionHost& host) { return host.choosePopUpItem(name, title); });
  });
  mirror = [box, popUp] {
    // Qt says a change of name to assistive technology even when there is none.
    if (QString name = popUpName(*popUp); box->accessibleName() != name) box->setAccessibleName(name);
    QStringList titles;
    for (const MenuItem& item : popUp->items()) {
      titles << toQString(item.attributedTitle ? item.attributedTitle->string : item.title);
    }
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    if (shown != titles) {
      box->clear();
      box->addItems(titles);
    }
    // The open menu tells similar accounts apart by currency and owner.
    for (int i = 0; i < box->count() && i < static_cast<int>(popUp->items().size()); ++i)
      box->setItemDetail(i, toQString(popUp->items()[static_cast<std::size_t>(i)].detail));
    box->setCurrentIndex(static_cast<int>(popUp->indexOfSelectedItem()));
    box->setEnabled(popUp->isEnabled());
  };
  return box;
}

QWidget* DesktopWindow::makeDateEdit(DatePicker* picker, QWidget* parent, std::function<void()>& mirror) {
  std::string name = picker->identifier();
  auto* edit = new DateEdit(parent);
  edit->setObjectName(toQString(name));
  edit->setAccessibleName(accessibleNameFor(name));
  edit->setCalendarPopup(true);
  limitToStorableDates(edit);
  // Date pickers never take the model's focus; Qt's focus lets a person type into the sections.
  edit->setFocusPolicy(Qt::StrongFocus);
  edit->installEventFilter(this);
  connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, name](const QDateTime& value) {
    Date date = fromQDateTime(value);
    perform([name, date](ExtensionHost& host) { return host.pickDate(name, date); });
  });
  // A typed date is read by the host library's rule: a text that names no
  // day stands refused, said on the status line, and Done with it.
  edit->setTypedDateHandlers(
      [this, name](const std::string& typed, std::optional<Date> wholeDate) {
        bool named = false;
        perform([&](ExtensionHost& host) {
          Outcome outcome = host.pickTypedDate(name, typed, wholeDate);
          named = outcome.ok();
          return outcome;
        });
        status_->showLine(host_.status().line());
        return named;
      },
      [this] {
        perform([](ExtensionHost& host) {
          host.dropTypedDate();
          return Outcome::success();
        });
        status_->showLine(host_.status().line());
      });
  mirror = [edit, picker] {
    QString format = displayFormat(picker->datePickerElements());
    if (edit->displayFormat() != format) edit->setDisplayFormat(format);
    QDateTime value = toQDateTime(picker->dateValue());
    // The editor shows minutes; seconds below that are the model's own.
    if (value.toSecsSinceEpoch() / 60 != edit->dateTime().toSecsSinceEpoch() / 60) edit->setDateTime(value);
    edit->setEnabled(picker->isEnabled());
  };
  return edit;
}

QWidget* DesktopWindow::makeCheckBox(Button* button, QWidget* parent, std::function<void()>& mirror) {
  std::string name = button->identifier();
  auto* box = new QCheckBox(parent);
  box->setObjectName(toQString(name));
  box->setFocusPolicy(Qt::TabFocus);
  box->installEventFilter(this);
  connect(box, &QCheckBox::clicked, this,
          [this, name] { perform([name](ExtensionHost& host) { return host.click(name); }); });
  mirror = [box, button] {
    box->setText(toQString(buttonTitle(*button)));
    box->setChecked(button->state() != 0);
    box->setEnabled(button->isEnabled());
  };
  return box;
}

QWidget* DesktopWindow::makePushButton(Button* button, QWidget* parent, std::function<void()>& mirror) {
  std::string name = button->identifier();
  auto* push = new QPushButton(parent);
  push->setObjectName(toQString(name));
  push->setFocusPolicy(Qt::TabFocus);
  push->installEventFilter(this);
  // The button that the Return key's save stands for is drawn as the default one.
  push->setProperty("lqDefault", button->keyEquivalent() == "\r");
  connect(push, &QPushButton::clicked, this,
          [this, name] { perform([name](ExtensionHost& host) { return host.click(name); }); });
  mirror = [push, button] {
    push->setText(toQString(buttonTitle(*button)));
    push->setEnabled(button->isEnabled());
    // A button too low for a bezel is drawn as a link.
    bool link = button->frame().size.height > 0 && button->frame().size.height < 20;
    if (push->property("lqLink").toBool() != link) {
      push->setProperty("lqLink", link);
      push->style()->unpolish(push);
      push->style()->polish(push);
    }
  };
  return push;
}

// Any other view is a plain container for its subviews.
QWidget* DesktopWindow::makeContainer(View* view, QWidget* parent, std::function<void()>& mirror) {
  auto* container = new QWidget(parent);
  container->setObjectName(toQString(view->identifier()));
  mirror = [container, view] {
    // An opaque appearance inside a translucent window paints its own ground.
    bool opaque = view->appearance() == AppearanceNameAqua;
    container->setAutoFillBackground(opaque);
    if (opaque) {
      QPalette palette = container->palette();
      palette.setColor(QPalette::Window,
                       backgroundForAppearance(AppearanceNameAqua, false, container->parentWidget()->palette()));
      container->setPalette(palette);
    }
  };
  return container;
}

// [SECTION] Mirroring

void DesktopWindow::perform(const std::function<Outcome(ExtensionHost&)>& gesture) {
  if (mirroring_) return;
  // A gesture a person could not make (on a hidden or disabled control) has no
  // effect; the widget shows no errors, so the outcome needs no answer.
  (void)gesture(host_);
  mirror();
}

void DesktopWindow::scheduleMirror() {
  if (mirroring_ || mirrorScheduled_) return;
  mirrorScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    mirrorScheduled_ = false;
    mirror();
  });
}

void DesktopWindow::drainMainQueue() {
  host_.runPending();
  mirror();
}

void DesktopWindow::mirror() {
  if (mirroring_) return;
  mirroring_ = true;
  host_.layout().layoutSubtree();

  for (Binding& binding : bindings_) {
    Rect frame = binding.view->frame();
    bool shown = !binding.view->isHidden() && !frame.isEmpty();
    QRect rect = toQRect(frame);
    if (binding.view == host_.window().contentView()) rect.moveTopLeft(QPoint(0, 0));
    // A segmented control alone in its row spans the row, lined up with the fields under it.
    View* row = binding.view->superview();
    if (dynamic_cast<SegmentedControl*>(binding.view) != nullptr && row != nullptr && row->subviews().size() == 1) {
      rect.setLeft(0);
      rect.setWidth(toPixels(row->frame().size.width));
    }
    if (binding.widget->geometry() != rect) binding.widget->setGeometry(rect);
    if (binding.mirror) binding.mirror();
    if (binding.widget->isVisibleTo(binding.widget->parentWidget()) != shown) binding.widget->setVisible(shown);
  }
  mirrorAnnotations();

  EdgeInsets margins = host_.marginInsets();
  Size content = host_.layout().contentSize();
  form_->setGeometry(static_cast<int>(margins.left), static_cast<int>(margins.top), toPixels(content.width),
                     toPixels(content.height));
  // The candidates every host shows at every keystroke, not the widget's own row.
  refreshTypedCandidates(host_.window());
  strip_->mirror(focusedCandidateItem(host_.window()));
  int width = toPixels(margins.left + content.width + margins.right);
  int height = toPixels(margins.top + content.height + margins.bottom);
  // The strip's room is kept while the form is open, so the window does not
  // jump as the focus goes into and out of a suggestion box.
  noteFormOpening();
  if (formWasOpen_ || strip_->isVisibleTo(this)) {
    strip_->setGeometry(0, height, width, CandidateStrip::stripHeight);
    height += CandidateStrip::stripHeight;
  }
  // The status line's room is kept while it is empty, so a one-line report
  // does not resize the window; a longer one wraps and the window grows.
  statusTop_ = height;
  statusWidth_ = width;
  height += placeStatusLine();
  if (size() != QSize(width, height)) setFixedSize(width, height);

  mirrorFocus();
  update();
  mirroring_ = false;
}

void DesktopWindow::mirrorFocus() {
  TextField* edited = host_.window().editedControl();
  FieldLineEdit* target = edited != nullptr ? fieldFor(edited->identifier()) : nullptr;
  // A field holds Qt's focus only while the model edits it (a click may have
  // given it Qt's focus before the model refused to move). Otherwise only a
  // change of the model's focus moves Qt's: a date picker a person clicked
  // into keeps it meanwhile, and so does a control the keyboard went to.
  auto* focusedField = qobject_cast<FieldLineEdit*>(QApplication::focusWidget());
  bool strayField = focusedField != nullptr && focusedField != target;
  bool changed = edited != lastEdited_;
  lastEdited_ = edited;
  if (target != nullptr) {
    if (!changed && !strayField && !focusPending_) return;
    target->setFocus(Qt::OtherFocusReason);
    focusPending_ = !target->isVisible();  // a hidden widget takes the focus once it is shown
    return;
  }
  focusPending_ = false;
  // A control that left the key order (hidden, disabled) gives the focus back to the window.
  Control* control = keyFocusControl();
  std::vector<Control*> order = fullKeyViewOrder(host_.window());
  bool controlReachable = control != nullptr && std::find(order.begin(), order.end(), control) != order.end();
  // The status line's offer button is a stop of the key order of its own while it shows.
  if (QApplication::focusWidget() == status_->offerButton() && offerIsShown()) controlReachable = true;
  if (strayField || (changed && !controlReachable) || (control != nullptr && !controlReachable)) {
    setFocus(Qt::OtherFocusReason);
  }
}

const DesktopWindow::Binding* DesktopWindow::bindingFor(const QWidget* widget) const {
  for (; widget != nullptr && widget != this; widget = widget->parentWidget()) {
    for (const Binding& binding : bindings_) {
      if (binding.widget == widget) return &binding;
    }
  }
  return nullptr;
}

Control* DesktopWindow::keyFocusControl() const {
  const Binding* binding = bindingFor(QApplication::focusWidget());
  if (binding == nullptr || dynamic_cast<TextField*>(binding->view) != nullptr) return nullptr;
  return dynamic_cast<Control*>(binding->view);
}

QWidget* DesktopWindow::focusTargetFor(View* view) const {
  QWidget* widget = widgetFor(view->identifier());
  if (auto* bar = qobject_cast<SegmentBar*>(widget)) return bar->focusButton();
  return widget;
}

void DesktopWindow::moveKeyFocus(int direction, View* from) {
  if (mirroring_) return;
  Window& window = host_.window();
  TextField* edited = window.editedControl();
  if (edited != nullptr && from == edited && direction < 0) {
    // Shift-Tab is the field's command first, like every key in a field.
    TextFieldDelegate* delegate = edited->delegate();
    bool handled = delegate != nullptr && delegate->control_textView_doCommandBySelector(edited, &window.fieldEditor(),
                                                                                         Command::insertBacktab);
    host_.runPending();
    if (handled) {
      mirror();
      return;
    }
  }
  std::vector<Control*> order = fullKeyViewOrder(window);
  // The status line's offer comes after the widget's controls, so Tab from
  // the last one and Shift-Tab from the first reach it.
  if (offerIsShown() && !order.empty() &&
      (from == nullptr ? direction < 0 : from == (direction > 0 ? order.back() : order.front()))) {
    focusOffer();
    return;
  }
  focusControl(nextInKeyViewOrder(order, from, direction));
}

bool DesktopWindow::offerIsShown() const { return status_->offerButton()->isVisibleTo(this); }

void DesktopWindow::focusOffer() {
  Window& window = host_.window();
  // Leaving a field ends its editing; the field may refuse and keep the focus.
  if (window.editedControl() != nullptr && !window.makeFirstResponder(nullptr)) {
    host_.runPending();
    mirror();
    return;
  }
  host_.runPending();
  status_->offerButton()->setFocus(Qt::TabFocusReason);
  mirror();
}

void DesktopWindow::focusControl(Control* next) {
  Window& window = host_.window();
  if (next == nullptr) return;
  if (dynamic_cast<TextField*>(next) != nullptr) {
    const std::string& name = next->identifier();
    perform([name](ExtensionHost& host) { return host.focus(name); });
    return;
  }
  // Leaving a field ends its editing; the field may refuse and keep the focus.
  if (window.editedControl() != nullptr && !window.makeFirstResponder(nullptr)) {
    host_.runPending();
    mirror();
    return;
  }
  host_.runPending();
  if (QWidget* target = focusTargetFor(next)) target->setFocus(Qt::TabFocusReason);
  mirror();
}

void DesktopWindow::pressCancel() {
  Button* cancel = host_.window().buttonWithKeyEquivalent("\x1b");
  if (cancel == nullptr) return;
  std::string name = cancel->identifier();
  // Hidden with the collapsed form, Cancel refuses the click: Escape then does nothing.
  perform([name](ExtensionHost& host) { return host.click(name); });
}

QWidget* DesktopWindow::widgetFor(std::string_view name) const {
  for (const Binding& binding : bindings_) {
    if (binding.view->identifier() == name) return binding.widget;
  }
  return nullptr;
}

FieldLineEdit* DesktopWindow::fieldFor(std::string_view name) const {
  QWidget* widget = widgetFor(name);
  if (auto* combo = qobject_cast<ComboField*>(widget)) return combo->lineEdit();
  return qobject_cast<FieldLineEdit*>(widget);
}

void DesktopWindow::mirrorAnnotations() {
  // The chosen account's currency at the right end of the amount, in a label
  // of the host's own that the typed text never runs under.
  std::vector<ControlAnnotation> annotations = host_.controller().controlAnnotations();
  for (const Binding& binding : bindings_) {
    auto* edit = qobject_cast<FieldLineEdit*>(binding.widget);
    if (edit == nullptr) continue;
    auto* label = edit->findChild<QLabel*>(QStringLiteral("annotation"), Qt::FindDirectChildrenOnly);
    auto it = std::find_if(annotations.begin(), annotations.end(), [&](const ControlAnnotation& annotation) {
      return annotation.controlName == binding.view->identifier();
    });
    if (it == annotations.end()) {
      if (label != nullptr && !label->isHidden()) {
        label->hide();
        edit->setTextMargins(0, 0, 0, 0);
      }
      continue;
    }
    if (label == nullptr) {
      label = new QLabel(edit);
      label->setObjectName(QStringLiteral("annotation"));
      label->setForegroundRole(QPalette::PlaceholderText);
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    label->setText(toQString(it->text));
    constexpr int Inset = 6;
    int width = label->sizeHint().width();
    label->setGeometry(edit->width() - width - Inset, 0, width, edit->height());
    edit->setTextMargins(0, 0, width + Inset, 0);
    label->show();
  }
}

void DesktopWindow::noteFormOpening() { formWasOpen_ = formOpenIn(host_.window()); }

bool DesktopWindow::formIsOpen() const { return formOpenIn(host_.window()); }

void DesktopWindow::openForm() {
  if (!formIsOpen()) pressSoleButton();
}

bool DesktopWindow::pressSoleButton() {
  std::vector<Control*> order = fullKeyViewOrder(host_.window());
  auto* only = order.size() == 1 ? dynamic_cast<Button*>(order.front()) : nullptr;
  if (only == nullptr) return false;
  std::string name = only->identifier();
  perform([name](ExtensionHost& host) { return host.click(name); });
  return true;
}

int DesktopWindow::placeStatusLine() {
  const int lineWidth = statusWidth_;
  int chip = 0;
  if (lastTime_->isVisibleTo(this)) {
    chip = lastTime_->sizeHint().width();
    lastTime_->setGeometry(lineWidth - chip, statusTop_, chip, status_->lineHeight());
  }
  // The line wraps in the room the chip leaves it.
  const int statusHeight = status_->heightForWidth(lineWidth - chip);
  status_->setGeometry(0, statusTop_, lineWidth - chip, statusHeight);
  return statusHeight;
}

int DesktopWindow::formHeight() const { return toPixels(host_.layout().contentSize().height); }

// [SECTION] Events

bool DesktopWindow::event(QEvent* event) {
  // With no field being edited, Tab and Shift-Tab reach the window; Qt must not move its own focus.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  if (event->type() == QEvent::ApplicationPaletteChange) {
    bool handled = QWidget::event(event);
    restyle();
    mirror();
    return handled;
  }
  return QWidget::event(event);
}

void DesktopWindow::restyle() {
  if (restyling_) return;
  restyling_ = true;
  // The sheet's palette(...) colours are taken when it is set.
  setStyleSheet(QString());
  setStyleSheet(formStyleSheet());
  update();
  restyling_ = false;
}

bool DesktopWindow::focusNextPrevChild(bool) {
  // Called when a focused control is hidden (and by Qt's Tab, which never gets here).
  setFocus(Qt::OtherFocusReason);
  return true;
}

bool DesktopWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  if (watched == status_->offerButton()) return handleOfferKey(static_cast<QKeyEvent*>(event));
  auto* widget = qobject_cast<QWidget*>(watched);
  const Binding* binding = bindingFor(widget);
  auto* control = binding != nullptr ? dynamic_cast<Control*>(binding->view) : nullptr;
  if (control == nullptr) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (event->type() == QEvent::ShortcutOverride) {
    // Escape and Return belong to the focused control, not to shortcuts.
    if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) event->accept();
    return false;
  }
  return handleControlKey(control, widget, key);
}

bool DesktopWindow::handleOfferKey(QKeyEvent* event) {
  Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (event->type() == QEvent::ShortcutOverride) {
    if (event->key() == Qt::Key_Escape || returnKey) event->accept();
    return false;
  }
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    bool back = event->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
    std::vector<Control*> order = fullKeyViewOrder(host_.window());
    if (!order.empty()) focusControl(back ? order.back() : order.front());
    return true;
  }
  if (modifiers == Qt::NoModifier && (returnKey || event->key() == Qt::Key_Space)) {
    status_->offerButton()->click();
    return true;
  }
  if (std::optional<Key> key = hostLibraryKey(*event); key == Key::Undo || key == Key::AsLastTime) {
    perform([k = *key](ExtensionHost& host) { return host.press(k); });
    return true;
  }
  if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
    pressCancel();
    return true;
  }
  // Qt's own arrow keys would hand the focus to the window.
  return isArrow(event->key());
}

bool DesktopWindow::handleControlKey(Control* control, QWidget* target, QKeyEvent* event) {
  Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  bool plain = (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
  auto* date = qobject_cast<DateEdit*>(target);
  if (std::optional<Key> key = hostLibraryKey(*event)) {
    // Nothing is being typed here: Ctrl+Z is the status line's offer (the host library's rule).
    perform([k = *key](ExtensionHost& host) { return host.press(k); });
    return true;
  }
  if (plain && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
    // Leaving the date control sets the date typed into it; a text that names
    // no day keeps the focus, so it can be mended.
    if (date != nullptr && date->isTypingShortcut() && !date->commitTyped()) return true;
    bool back = event->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
    moveKeyFocus(back ? -1 : 1, control);
    return true;
  }
  if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
    // Escape first drops a date being typed; a list or menu that is open has the keys itself.
    if (date != nullptr && date->isTypingShortcut()) return false;
    pressCancel();
    return true;
  }
  if (date != nullptr) return false;  // Qt's date editor and its shortcuts have the other keys
  std::string name = control->identifier();
  bool press = modifiers == Qt::NoModifier &&
               (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space);
  if (dynamic_cast<Button*>(control) != nullptr) {
    // Qt's arrows on a button would move its focus to the window, and the next Tab would start over.
    if (isArrow(event->key())) return true;
    if (!press) return false;
    std::vector<Control*> before = fullKeyViewOrder(host_.window());
    auto place = std::find(before.begin(), before.end(), control) - before.begin();
    perform([name](ExtensionHost& host) { return host.click(name); });
    // A button that goes with its press ("Extra options", Done) hands the focus
    // to the control that takes its place in the key order, unless the widget
    // put it into a field.
    std::vector<Control*> after = fullKeyViewOrder(host_.window());
    if (host_.window().editedControl() != nullptr || after.empty() ||
        std::find(after.begin(), after.end(), control) != after.end())
      return true;
    Control* successor = after[std::min<std::size_t>(static_cast<std::size_t>(place), after.size() - 1)];
    if (dynamic_cast<TextField*>(successor) != nullptr) {
      std::string field = successor->identifier();
      perform([field](ExtensionHost& host) { return host.focus(field); });
    } else if (QWidget* focus = focusTargetFor(successor)) {
      focus->setFocus(Qt::TabFocusReason);
    }
    return true;
  }
  if (auto* segments = dynamic_cast<SegmentedControl*>(control)) {
    // Up and Down would move Qt's focus among the segments without choosing one.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) return true;
    if (modifiers != Qt::NoModifier || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) return press;
    // One step, no wrapping around, as the arrows in the amount field.
    std::int64_t next = segments->selectedSegment() + (event->key() == Qt::Key_Left ? -1 : 1);
    if (next >= 0 && next < segments->segmentCount())
      perform([name, next](ExtensionHost& host) { return host.chooseSegment(name, next); });
    // The chosen segment carries the focus, as in a group of radio buttons.
    if (QWidget* focus = focusTargetFor(control); focus != nullptr && focus->isVisible())
      focus->setFocus(Qt::TabFocusReason);
    return true;
  }
  if (dynamic_cast<PopUpButton*>(control) != nullptr) {
    // Up and Down choose the neighbouring item, Space, F4 and Alt-Down open the menu (Qt's own); so does Return.
    if (!press || event->key() == Qt::Key_Space) return false;
    if (auto* box = qobject_cast<QComboBox*>(target)) box->showPopup();
    return true;
  }
  return false;
}

void DesktopWindow::keyPressEvent(QKeyEvent* event) {
  event->accept();
  // A click on something that takes no focus may have left Qt's focus here
  // while a field is being edited: its keys belong to that field.
  if (TextField* edited = host_.window().editedControl()) {
    if (FieldLineEdit* field = fieldFor(edited->identifier())) {
      field->setFocus(Qt::OtherFocusReason);
      QApplication::sendEvent(field, event);
      return;
    }
  }
  if (std::optional<Key> key = hostLibraryKey(*event)) {
    perform([k = *key](ExtensionHost& host) { return host.press(k); });
    return;
  }
  switch (event->key()) {
    case Qt::Key_Tab:
      moveKeyFocus((event->modifiers() & Qt::ShiftModifier) ? -1 : 1, nullptr);
      return;
    case Qt::Key_Backtab:
      moveKeyFocus(-1, nullptr);
      return;
    case Qt::Key_Escape:
      pressCancel();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
      // With nothing focused, the keyboard presses the one button shown (the
      // collapsed widget's), so the form opens without the mouse.
      pressSoleButton();
      return;
    }
    default:
      QWidget::keyPressEvent(event);
  }
}

void DesktopWindow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Clicks on chips, segments and buttons pass Qt's focus up to the window; the field being edited keeps it.
  if (TextField* edited = host_.window().editedControl()) {
    if (FieldLineEdit* field = fieldFor(edited->identifier()); field != nullptr && field->isVisible()) {
      field->setFocus(Qt::OtherFocusReason);
    }
  }
}

void DesktopWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  View* root = host_.window().contentView();
  std::string appearance = root != nullptr ? formAppearance(root) : std::string();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), backgroundForAppearance(appearance, translucent_, palette()));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (root == nullptr) return;
  // What the views paint of their own (the form's background on old systems).
  GraphicsContext context;
  root->display(root->frame(), context);
  for (const PaintedRect& painted : context.paintedRects()) {
    QRect target = toQRect(painted.rect).translated(form_->pos());
    painter.fillRect(target, toQColor(painted.color));
  }
}

void DesktopWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The host showed the widget once when it started; every later showing is a new appearance.
  if (shownBefore_) host_.show();
  shownBefore_ = true;
  lastEdited_ = nullptr;  // put Qt's focus where the model's is
  mirror();
}

}  // namespace lq::gui
