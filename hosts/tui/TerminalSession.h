// The terminal host's session: what a person sees of the widget on a grid of
// cells, and what each key or click does to it. It knows no terminal library;
// TerminalHost.cpp reads the keys and copies the painted canvas to the screen.
//
// Focus: the window's first responder decides while a shown field is being
// edited. Otherwise the session keeps a focus of its own on a button, check
// box, segmented control, pop-up or date picker, so that the keyboard reaches
// every control. Shift-Tab from a field is offered to the field's delegate
// first, like every key command; when the delegate declines, the focus moves
// back along the full key-view order (fields and those controls alike).
//
// Status: what the widget reports outside its form (a save that did not reach
// the store) takes the place of the key hints at the bottom, and the free
// lines above it when it is longer, until the form is opened again.
//
// Small terminals: when the form has more lines than the screen has room for,
// it scrolls so that the focused control stays in view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/ExtensionHost.h"
#include "hosts/tui/Canvas.h"
#include "hosts/tui/ControlPlacement.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"

namespace lq {
class CandidateListTouchBarItem;
}

namespace lq::tui {

// A key or click as the terminal reports it.
struct InputEvent {
  enum class Kind {
    Character,  // `character` typed
    Tab,
    BackTab,
    Return,
    Escape,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    ListKey,     // Alt-Down or F4: opens or closes a list
    AltDigit,    // Alt-1 .. Alt-9: `digit`
    Interrupt,   // Ctrl-C
    Undo,        // Ctrl-Z: the typing in the field being edited, else the status line's Undo or Restore
    Redo,        // Ctrl-Y: what Ctrl-Z took from the field
    AsLastTime,  // Ctrl-L: the status line's As last time, wherever the focus is
    Click,       // primary button at (`row`, `column`) of the screen
  };
  Kind kind = Kind::Character;
  char32_t character = 0;
  int digit = 0;
  int row = 0;
  int column = 0;
};

// One entry of the key hints at the bottom: a key and what it does there.
struct KeyHint {
  std::string key;
  std::string action;
};

// A place on the screen that a click can reach, recorded while painting.
struct HitRegion {
  enum class Part { Control, Segment, ComboArrow, ListEntry, MenuItem, Candidate };
  int row = 0;
  int column = 0;
  int width = 0;
  Part part = Part::Control;
  View* view = nullptr;
  int index = 0;
};

class TerminalSession {
 public:
  // Receives the controller's status reports until the session ends.
  explicit TerminalSession(ExtensionHost& host);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // A person's key or click. Gestures go through the extension host, so the
  // controller sees them exactly as the headless host delivers them.
  void handle(const InputEvent& event);
  // True once the person asked to leave (Ctrl-C, or q on the collapsed widget).
  bool wantsQuit() const { return quit_; }

  // Paints the whole screen: title, the widget's lines, the bottom line (the
  // candidate row, the status, or key hints), and an open list or menu.
  void paint(Canvas& canvas);
  // Where the terminal's cursor belongs after the last paint (the caret of the
  // field being edited), if anywhere.
  std::optional<std::pair<int, int>> cursor() const { return cursor_; }

  // The widget's width on screen: the terminal's, up to this many columns.
  static constexpr int MaxWidgetColumns = 72;
  static constexpr int WidgetTopRow = 2;
  // Below this many columns, or with no room for one line of the form, the
  // screen says that it is too small instead of showing the widget.
  static constexpr int MinColumns = 16;

  // The keys that apply where the focus is, in the order the hint line shows them.
  std::vector<KeyHint> keyHints();

 private:
  // Focus and navigation
  Placement placement(int columns) const;
  bool isShown(const View* view) const;
  TextField* editedShownField() const;
  // The candidate row's item on the window's current touch bar, if it has one.
  CandidateListTouchBarItem* candidateItem() const;
  View* focusedView();
  std::vector<Control*> fullKeyViewOrder() const;
  void moveFocus(int direction, View* from);
  bool isCollapsed() const;
  // The shown combo box whose list is open, if any.
  ComboBox* openComboList() const;
  void settle();

  // Keys
  void dispatch(const InputEvent& event);
  void handleFieldKey(TextField* field, const InputEvent& event);
  void handleControlKey(Control* control, const InputEvent& event);
  bool handleOpenList(ComboBox* combo, const InputEvent& event);
  void handleMenuKey(const InputEvent& event);
  void handleClick(int row, int column);
  void pressCancel();
  void chooseCandidate(int index);
  void stepDate(DatePicker* picker, int delta);
  bool handleDateTyping(DatePicker* picker, const InputEvent& event);
  bool applyDateTyping(DatePicker* picker);
  // Drops the typed text, and with it a refusal that stood.
  void dropDateTyping();
  void pressButton(Control* button);
  void openPopUpMenu(PopUpButton* popUp);
  // The host library's candidates for the edited suggestion box, so the chips
  // and Alt-1…9 agree with the text.
  void refreshCandidates();

  // Painting
  void paintControl(Canvas& canvas, const PlacedControl& placed, int row);
  void paintTextField(Canvas& canvas, TextField* field, int row, int column, int width);
  void paintList(Canvas& canvas, const PlacedControl& placed, int row, const std::vector<std::string>& entries,
                 std::int64_t highlight, HitRegion::Part part);
  void paintBottomLines(Canvas& canvas, int firstFreeRow);
  void paintStatus(Canvas& canvas, int firstFreeRow, int bottom);
  void paintTooSmall(Canvas& canvas);
  bool showsCandidates();
  // The first line of the form shown, keeping the focused control on screen.
  int scrolledLine(const Placement& placed, int visibleLines);

  // Status
  // Forgets the status when the form has opened since the last call.

  ExtensionHost& host_;
  View* hostFocus_ = nullptr;
  // The pop-up whose menu is open (a host-drawn menu; the model has none), and its highlighted item.
  PopUpButton* openMenu_ = nullptr;
  std::int64_t menuHighlight_ = 0;
  // The highlighted entry of an open combo box list; -1 for none.
  ComboBox* listCombo_ = nullptr;
  std::int64_t listHighlight_ = -1;
  // The account details shown beside each item of the open menu (currency, owner).
  std::vector<std::string> menuDetails_;
  int dateElement_ = 0;  // year, month, day, hour, minute
  // What was typed into the focused date picker and not yet applied; shown in place of the date.
  std::string dateTyping_;
  // A refused key (a typed date that names no day), told in place of the hints until the next key.
  std::string refusal_;
  int scroll_ = 0;  // the form's first line on screen
  int columns_ = 60;
  bool quit_ = false;
  std::vector<HitRegion> regions_;
  std::optional<std::pair<int, int>> cursor_;
  // The status line's text; empty when there is nothing to say.
  std::string statusText() const { return host_.status().line().text; }
};

}  // namespace lq::tui
