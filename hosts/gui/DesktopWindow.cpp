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
#include <QTimer>

#include "hosts/gui/ControlWidgets.h"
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
bool formIsOpen(Window& window) {
  View* cancel = window.buttonWithKeyEquivalent("\x1b");
  for (View* view = cancel; view != nullptr; view = view->superview()) {
    if (view->isHidden() || view->frame().isEmpty()) return false;
  }
  return cancel != nullptr;
}

std::string buttonTitle(const Button& button) {
  return button.attributedTitle() ? button.attributedTitle()->string : button.title();
}

}  // namespace

// [SECTION] Construction

DesktopWindow::DesktopWindow(ExtensionHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setWindowTitle(toQString(host.bundle().displayName.empty() ? host.bundle().identifier : host.bundle().displayName));
  setWindowIcon(applicationIcon(host.bundle().directory));
  setFocusPolicy(Qt::StrongFocus);
  setFont(toQFont(Font::systemFontOfSize(Font::systemFontSize())));
  setStyleSheet(formStyleSheet());
  translucent_ = QGuiApplication::platformName() == QLatin1String("wayland");
  if (translucent_) setAttribute(Qt::WA_TranslucentBackground);

  form_ = new QWidget(this);
  form_->setObjectName(QStringLiteral("form"));
  if (View* root = host.window().contentView()) build(root, form_);
  strip_ = new CandidateStrip(*this, this);
  status_ = new StatusLine(this);
  host.status().setListener([this](const WidgetStatus& status) {
    // The form may have opened in the same batch of main-queue work: an
    // opening before this report must not clear it, so it is noted first.
    host_.layout().layoutSubtree();
    noteFormOpening();
    status_->showStatus(status);
  });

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

QWidget* DesktopWindow::makeWidget(View* view, QWidget* parent, std::function<void()>& mirror) {
  std::string name = view->identifier();
  QString objectName = toQString(name);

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
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    if (textField->isSelectable()) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mirror = [label, textField] {
      // A label that follows a field in its row (a currency) is centred in its room; a caption leads.
      label->setAlignment(textField->frame().minX() > 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
      label->setText(toQString(textField->stringValue()));
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, toQColor(textField->textColor()));
      label->setPalette(palette);
      label->setEnabled(textField->isEnabled());
    };
    return label;
  }
  if (auto* segmented = dynamic_cast<SegmentedControl*>(view)) {
    auto* bar = new SegmentBar(segmented, *this, host_.bundle().directory, parent);
    mirror = [bar] { bar->mirror(); };
    return bar;
  }
  if (auto* popUp = dynamic_cast<PopUpButton*>(view)) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setFocusPolicy(Qt::NoFocus);
    connect(box, &QComboBox::activated, this, [this, box, name](int index) {
      std::string title = fromQString(box->itemText(index));
      perform([name, title](ExtensionHost& host) { return host.choosePopUpItem(name, title); });
    });
    mirror = [box, popUp] {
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
      box->setCurrentIndex(static_cast<int>(popUp->indexOfSelectedItem()));
      box->setEnabled(popUp->isEnabled());
    };
    return box;
  }
  if (auto* picker = dynamic_cast<DatePicker*>(view)) {
    auto* edit = new QDateTimeEdit(parent);
    edit->setObjectName(objectName);
    edit->setCalendarPopup(true);
    limitToStorableDates(edit);
    // Date pickers never take the model's focus; Qt's focus lets a person type into the sections.
    edit->setFocusPolicy(Qt::ClickFocus);
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, name](const QDateTime& value) {
      Date date = fromQDateTime(value);
      perform([name, date](ExtensionHost& host) { return host.pickDate(name, date); });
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
  if (auto* button = dynamic_cast<Button*>(view)) {
    if (button->buttonType() == Button::Type::CheckBox) {
      auto* box = new QCheckBox(parent);
      box->setObjectName(objectName);
      box->setFocusPolicy(Qt::NoFocus);
      connect(box, &QCheckBox::clicked, this,
              [this, name] { perform([name](ExtensionHost& host) { return host.click(name); }); });
      mirror = [box, button] {
        box->setText(toQString(buttonTitle(*button)));
        box->setChecked(button->state() != 0);
        box->setEnabled(button->isEnabled());
      };
      return box;
    }
    auto* push = new QPushButton(parent);
    push->setObjectName(objectName);
    push->setFocusPolicy(Qt::NoFocus);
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
  auto* container = new QWidget(parent);
  container->setObjectName(objectName);
  mirror = [container, view] {
    // An opaque appearance inside a translucent window paints its own ground.
    bool opaque = view->appearance() == AppearanceNameAqua;
    container->setAutoFillBackground(opaque);
    if (opaque) {
      QPalette palette = container->palette();
      palette.setColor(QPalette::Window, backgroundForAppearance(AppearanceNameAqua, false));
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
    if (binding.widget->geometry() != rect) binding.widget->setGeometry(rect);
    if (binding.mirror) binding.mirror();
    if (binding.widget->isVisibleTo(binding.widget->parentWidget()) != shown) binding.widget->setVisible(shown);
  }

  EdgeInsets margins = host_.marginInsets();
  Size content = host_.layout().contentSize();
  form_->setGeometry(static_cast<int>(margins.left), static_cast<int>(margins.top), toPixels(content.width),
                     toPixels(content.height));
  strip_->mirror(focusedCandidateItem(host_.window()));
  int width = toPixels(margins.left + content.width + margins.right);
  int height = toPixels(margins.top + content.height + margins.bottom);
  if (strip_->isVisibleTo(this)) {
    strip_->setGeometry(0, height, width, CandidateStrip::stripHeight);
    height += CandidateStrip::stripHeight;
  }
  // The status line's room is kept while it is empty, so a report does not resize the window.
  noteFormOpening();
  status_->setGeometry(0, height, width, status_->lineHeight());
  height += status_->lineHeight();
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
  // into keeps it meanwhile.
  auto* focusedField = qobject_cast<FieldLineEdit*>(QApplication::focusWidget());
  bool strayField = focusedField != nullptr && focusedField != target;
  if (edited == lastEdited_ && !strayField && !(target != nullptr && focusPending_)) return;
  lastEdited_ = edited;
  if (target != nullptr) {
    target->setFocus(Qt::OtherFocusReason);
    focusPending_ = !target->isVisible();  // a hidden widget takes the focus once it is shown
  } else {
    setFocus(Qt::OtherFocusReason);
    focusPending_ = false;
  }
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

void DesktopWindow::noteFormOpening() {
  bool open = formIsOpen(host_.window());
  // An opening brings a kept entry back into the form, which answers the report.
  if (open && !formWasOpen_) status_->clear();
  formWasOpen_ = open;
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
  return QWidget::event(event);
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
  switch (event->key()) {
    case Qt::Key_Tab:
      perform([shift = (event->modifiers() & Qt::ShiftModifier) != 0](ExtensionHost& host) {
        return host.press(shift ? Key::ShiftTab : Key::Tab);
      });
      return;
    case Qt::Key_Backtab:
      perform([](ExtensionHost& host) { return host.press(Key::ShiftTab); });
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
      // With nothing being edited, the keyboard presses the one button shown
      // (the collapsed widget's), so the form opens without the mouse.
      Button* only = nullptr;
      int shown = 0;
      for (const Binding& binding : bindings_) {
        auto* button = dynamic_cast<Button*>(binding.view);
        if (button == nullptr || button->buttonType() != Button::Type::Push) continue;
        if (button->isHiddenOrHasHiddenAncestor() || !button->isEnabled() || !binding.widget->isVisibleTo(this))
          continue;
        only = button;
        ++shown;
      }
      if (shown == 1) {
        std::string name = only->identifier();
        perform([name](ExtensionHost& host) { return host.click(name); });
      }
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
  painter.fillRect(rect(), backgroundForAppearance(appearance, translucent_));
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
