// Implements the terminal host's loop: ncurses set-up, keys and clicks into
// the session, the session's canvas onto the screen, and the main queue
// drained whenever work arrives from another thread.
#include "hosts/tui/TerminalHost.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iostream>

#include "hosts/common/HostText.h"
#include "hosts/common/TerminationSignals.h"
#include "hosts/tui/TerminalSession.h"
#include "platform/base/Dispatch.h"
#include "platform/ui/ClassRegistry.h"

namespace lq {

namespace {

using tui::InputEvent;

// Key codes of our own for sequences the terminal description may not name.
constexpr int KeyAltDown = KEY_MAX + 1;

attr_t cursesAttributes(std::uint8_t attributes) {
  attr_t out = A_NORMAL;
  if ((attributes & tui::AttrBold) != 0) out |= A_BOLD;
  if ((attributes & tui::AttrDim) != 0) out |= A_DIM;
  if ((attributes & tui::AttrReverse) != 0) out |= A_REVERSE;
  if ((attributes & tui::AttrUnderline) != 0) out |= A_UNDERLINE;
  return out;
}

void show(const tui::Canvas& canvas, const std::optional<std::pair<int, int>>& cursor) {
  erase();
  for (int row = 0; row < canvas.rows(); ++row) {
    for (int column = 0; column < canvas.columns(); ++column) {
      const tui::Cell& cell = canvas.at(row, column);
      if (cell.continuation) continue;
      wchar_t glyph[2] = {static_cast<wchar_t>(cell.glyph), L'\0'};
      cchar_t character;
      setcchar(&character, glyph, cursesAttributes(cell.attributes), 0, nullptr);
      mvadd_wch(row, column, &character);  // the last cell of the screen reports an error; it is drawn all the same
    }
  }
  if (cursor) {
    curs_set(1);
    move(cursor->first, cursor->second);
  } else {
    curs_set(0);
  }
  refresh();
}

// Turns what get_wch delivered into an event; nothing for keys the widget ignores.
std::optional<InputEvent> translate(int status, wint_t code) {
  InputEvent event;
  using Kind = InputEvent::Kind;
  if (status == OK) {
    switch (code) {
      case 3:
        event.kind = Kind::Interrupt;
        return event;
      case 26:  // Ctrl-Z: raw mode keeps it from suspending the program
        event.kind = Kind::Undo;
        return event;
      case 25:  // Ctrl-Y; a terminal sends Ctrl-Shift-Z as Ctrl-Z
        event.kind = Kind::Redo;
        return event;
      case 12:  // Ctrl-L
        event.kind = Kind::AsLastTime;
        return event;
      case '\t':
        event.kind = Kind::Tab;
        return event;
      case '\r':
      case '\n':
        event.kind = Kind::Return;
        return event;
      case 8:
      case 127:
        event.kind = Kind::Backspace;
        return event;
      case 27:
        event.kind = Kind::Escape;
        return event;
      default:
        if (code < 0x20) return std::nullopt;
        event.kind = Kind::Character;
        event.character = static_cast<char32_t>(code);
        return event;
    }
  }
  switch (static_cast<int>(code)) {
    case KEY_BTAB:
      event.kind = Kind::BackTab;
      return event;
    case KEY_ENTER:
      event.kind = Kind::Return;
      return event;
    case KEY_BACKSPACE:
      event.kind = Kind::Backspace;
      return event;
    case KEY_DC:
      event.kind = Kind::Delete;
      return event;
    case KEY_LEFT:
      event.kind = Kind::Left;
      return event;
    case KEY_RIGHT:
      event.kind = Kind::Right;
      return event;
    case KEY_UP:
      event.kind = Kind::Up;
      return event;
    case KEY_DOWN:
      event.kind = Kind::Down;
      return event;
    case KEY_HOME:
      event.kind = Kind::Home;
      return event;
    case KEY_END:
      event.kind = Kind::End;
      return event;
    case KeyAltDown:
      event.kind = Kind::ListKey;
      return event;
    default:
      if (static_cast<int>(code) == KEY_F(4)) {
        event.kind = Kind::ListKey;
        return event;
      }
      return std::nullopt;
  }
}

// Reads every key that is waiting and hands it to the session. Escape
// followed at once by a digit is Alt and the digit; by Down, Alt-Down.
// Answers false when the terminal is gone.
bool readInput(tui::TerminalSession& session) {
  for (;;) {
    wint_t code = 0;
    int status = get_wch(&code);
    if (status == ERR) return true;
    if (status == KEY_CODE_YES && code == KEY_RESIZE) continue;
    if (status == KEY_CODE_YES && code == KEY_MOUSE) {
      MEVENT mouse;
      if (getmouse(&mouse) == OK && (mouse.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0) {
        InputEvent click;
        click.kind = InputEvent::Kind::Click;
        click.row = mouse.y;
        click.column = mouse.x;
        session.handle(click);
      }
      continue;
    }
    if (status == OK && code == 27) {
      wint_t next = 0;
      int nextStatus = get_wch(&next);
      if (nextStatus == OK && next >= '1' && next <= '9') {
        InputEvent alt;
        alt.kind = InputEvent::Kind::AltDigit;
        alt.digit = static_cast<int>(next - '0');
        session.handle(alt);
        continue;
      }
      if (nextStatus == KEY_CODE_YES && next == KEY_DOWN) {
        InputEvent list;
        list.kind = InputEvent::Kind::ListKey;
        session.handle(list);
        continue;
      }
      if (nextStatus != ERR) {
        // Alt with another key: the widget has no use for it.
        continue;
      }
    }
    if (std::optional<InputEvent> event = translate(status, code)) session.handle(*event);
    if (session.wantsQuit()) return true;
  }
}

// Stops writing to the wake pipe before it is closed: private queues may still queue work.
struct WakePipe {
  int fds[2] = {-1, -1};
  WakePipe() {
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~WakePipe() {
    MainQueue::shared().setWakeHandler({});
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  void drain() const {
    char buffer[64];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
  }
};

}  // namespace

int runTerminalHost(const HostOptions& options, int /*argc*/, char** /*argv*/) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::cerr << "lq-widget: " << hostText("the terminal host needs a terminal on standard input and output") << '\n';
    return 1;
  }
  TerminationSignals::install();
  std::string error;
  HostOptions staying = options;
  staying.resident = true;
  std::unique_ptr<ExtensionHost> host = ExtensionHost::start(staying, ClassRegistry::shared(), error);
  if (!host) {
    std::cerr << "lq-widget: " << error << '\n';
    return 1;
  }

  // Only the character type follows the environment: numbers are the text
  // library's business. A named locale that is not installed would leave the
  // terminal in ASCII (no accents, no box lines); the text library keeps the
  // person's language all the same, so any UTF-8 character type will do.
  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, "C.UTF-8");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    std::cerr << "lq-widget: " << hostText("cannot use this terminal") << " (TERM='"
              << (getenv("TERM") != nullptr ? getenv("TERM") : "") << "')\n";
    return 1;
  }
  set_term(screen);
  raw();  // Ctrl-C arrives as a key, so that leaving always restores the terminal
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  define_key("\033[1;3B", KeyAltDown);
  define_key("\033\033[B", KeyAltDown);
  define_key("\033\033OB", KeyAltDown);
  mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr);
  mouseinterval(0);

  tui::TerminalSession session(*host);
  bool dirty = true;
  int observer = host->window().addChangeObserver([&dirty](Object&, std::string_view) { dirty = true; });
  WakePipe wake;
  int wakeWriter = wake.fds[1];
  MainQueue::shared().setWakeHandler([wakeWriter] {
    char byte = 1;
    [[maybe_unused]] ssize_t written = write(wakeWriter, &byte, 1);
  });

  int rows = -1;
  int columns = -1;
  const int signalled = TerminationSignals::wakeDescriptor();
  // A closed terminal (SIGHUP) or SIGTERM ends the loop as Quit does.
  while (!session.wantsQuit() && TerminationSignals::received() == 0) {
    if (dirty || rows != LINES || columns != COLS) {
      rows = LINES;
      columns = COLS;
      tui::Canvas canvas(rows, columns);
      session.paint(canvas);
      show(canvas, session.cursor());
      dirty = false;
    }
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {wake.fds[0], POLLIN, 0}, {signalled, POLLIN, 0}};
    int timeout = wake.fds[0] >= 0 ? -1 : 100;
    // The status line changes by itself when its Undo runs out.
    if (auto change = host->status().nextChange()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*change - std::chrono::steady_clock::now()).count();
      int wait = static_cast<int>(std::clamp<long long>(left, 0, 60000)) + 1;
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }
    if (wake.fds[0] < 0) fds[1].fd = -1;  // poll skips negative descriptors
    int ready = poll(fds, 3, timeout);
    if (TerminationSignals::received() != 0) break;
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) dirty = true;
    if (ready < 0 || (fds[0].revents & POLLIN) != 0) {
      // EINTR is most often a resize; ncurses reports it as a key.
      if (!readInput(session)) break;
      dirty = true;
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      break;  // the terminal went away
    }
    if (wake.fds[0] < 0 || (fds[1].revents & POLLIN) != 0) {
      wake.drain();
      host->runPending();
      host->layout().layoutSubtree();
      dirty = true;  // the work may have been a status report, which changes no view
    }
  }

  // Saves queued just before leaving still reach the store and the bus.
  host->waitUntilIdle();
  host->window().removeChangeObserver(observer);
  endwin();
  delscreen(screen);
  if (int signal = TerminationSignals::received(); signal != 0) return 128 + signal;
  return 0;
}

}  // namespace lq
