// Parsing the widget programs' command line.
#include "hosts/common/CommandLine.h"

#include <exception>
#include <iostream>

namespace lq {

// Turns the widget programs' arguments into a WidgetCommandLine, a request for the usage text or a
// bad-usage message, and holds that text and the exit statuses for failures. The parser prints
// nothing itself: its result says what to do. Its loop records one argument at a time, and most
// conflicts between options wait until the loop is over, so they are found in whatever order the
// options came. The statuses the usage text lists have to stay in step with the numbers returned
// below.
const std::string_view widgetUsage =
    "Usage: lq-widget [OPTIONS] [--gui | --show | --tui]\n"
    "  or:  lq-widget [OPTIONS] --script FILE|-\n"
    "  or:  lq-widget [OPTIONS] --dump\n"
    "  or:  lq-widget add [ADD OPTIONS] AMOUNT [WORD...]\n"
    "  or:  lq-widget undo\n"
    "  or:  lq-widget --help\n"
    "\n"
    "Starts the widget as the notification panel does (viewDidLoad, margins,\n"
    "background update, viewDidAppear), then:\n"
    "  --gui           shows it in a desktop window\n"
    "  --show          shows the desktop window with a new transaction's form open;\n"
    "                  the command to bind to a key\n"
    "  --tui           shows it in the terminal\n"
    "  --script FILE   runs the script in FILE headless, one action per line;\n"
    "                  '-' reads standard input line by line as it arrives\n"
    "  --dump          prints the widget's state as JSON and exits\n"
    "With none of these: a desktop window when a display can be opened, else the\n"
    "terminal when standard input and output are one.\n"
    "One desktop widget runs per session: a desktop window asked for (--gui, --show,\n"
    "or none of these with a display) while one runs shows that one and exits 0.\n"
    "The terminal and scripts always run on their own.\n"
    "\n"
    "add enters one transaction without a screen, by the form's own rules, and\n"
    "saves it (docs/add.md): the amount first (an expression; '+' in front: an\n"
    "income), then the description, @PAYEE, #TAG, FROM '>' TO for a transfer, and\n"
    "last a date (today, yesterday, t, y, +N, -N, a weekday, a day of this month,\n"
    "2024-05-31). A name completes to the one entry it begins; a name no entry\n"
    "begins is made; one that several begin is refused with their names. Quote\n"
    "what the shell would read: '>' (a redirection), '#TAG' (a comment), names\n"
    "with spaces (@\"Corner Shop\"). It prints \"Saved: ...\" or why not.\n"
    "\n"
    "undo takes back the entry the last add saved, within ten seconds.\n"
    "\n"
    "Add options:\n"
    "  --account NAME      the account of an expense or an income\n"
    "  --category NAME     its category (else the payee's last one)\n"
    "  --notes TEXT        its notes\n"
    "  --cleared, --pending  its cleared state, where the form shows it\n"
    "\n"
    "Options:\n"
    "  --controller CLASS  creates CLASS instead of the bundle's principal class\n"
    "  --bundle ID         loads the bundle ID instead of the widget's own\n"
    "  --pretty            indents the JSON that dump prints\n"
    "\n"
    "Script commands (one a line; docs/script.md): open, click, focus, type, paste,\n"
    "key, segment, popup, open-list, close-list, choose, candidate, date, undo,\n"
    "restore, as-last-time, elapse, appear, wait, dump, echo.\n"
    "Keys for 'key': Tab, Shift-Tab, Return, Left, Right, Up, Down, Escape,\n"
    "Backspace, Delete, Home, End, Ctrl-Z (the typing in the field being edited,\n"
    "else the status line's Undo or Restore), Ctrl-Shift-Z and Ctrl-Y (redo),\n"
    "Ctrl-L (the status line's As last time).\n"
    "Resources come from $LQ_RESOURCE_DIR, <bin>/../share/lqtoday, or the build tree.\n"
    "Exit status: 0 done (or the running widget shown), 1 the widget could not start\n"
    "or the running one refused or did not answer, 2 a script line failed (add: the\n"
    "entry was refused and nothing saved; undo: not taken back), 3 a save did not\n"
    "reach the store (its entry is kept), 64 bad usage (--gui or --show with --tui,\n"
    "--script or --dump with any of them, --script with --dump).\n";

// Writes to standard error, which keeps standard output free for output such as the dump's JSON.
// The returned 64 is the usage text's status for bad usage, ready to be the program's exit status.
int reportBadUsage(const std::string& message) {
  std::cerr << "lq-widget: " << message << "\n\n" << widgetUsage;
  return 64;
}

// Ends an escaping exception as a one-line message and status 1 instead of terminating the
// program. Only exceptions derived from std::exception are caught; others pass through.
int runGuarded(int (*body)(int, char**), int argc, char** argv) {
  try {
    return body(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "lq-widget: " << e.what() << '\n';
    return 1;
  }
}

// The first problem met ends the parsing, and whatever was collected until then is dropped.
ParsedCommandLine parseWidgetCommandLine(int argc, char** argv) {
  WidgetCommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the following argument as the option's value and moves i onto it, so the loop does not
    // read it as an option. With "--script -" at i = 1 and argc = 3, script becomes "-" and i
    // becomes 2. The value is not looked at: "--script --dump" names a file called "--dump". At
    // the end of the line it answers false and leaves the target as it was.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    // Help wins over everything after it, but not over an error before it: "--bogus --help" is
    // still bad usage.
    if (arg == "--help" || arg == "-h") return ShowUsage{};
    if (arg == "--script") {
      if (!value(line.script)) return BadUsage{"--script needs a file name or '-'"};
    } else if (arg == "--controller") {
      if (!value(line.host.controllerClass)) return BadUsage{"--controller needs a class name"};
    } else if (arg == "--bundle") {
      if (!value(line.host.bundleIdentifier)) return BadUsage{"--bundle needs a bundle identifier"};
    } else if (arg == "--pretty") {
      line.pretty = true;
    } else if (arg == "--dump") {
      line.dumpOnly = true;
    } else if (arg == "--gui" || arg == "--tui") {
      // Automatic means that neither option has been seen yet, so repeating the same one is
      // accepted.
      auto mode = arg == "--gui" ? WidgetCommandLine::Mode::Desktop : WidgetCommandLine::Mode::Terminal;
      // Both named: neither is what the person surely meant, so neither starts.
      if (line.mode != WidgetCommandLine::Mode::Automatic && line.mode != mode)
        return BadUsage{"--gui and --tui do not go together"};
      line.mode = mode;
    } else if (arg == "--show") {
      line.showForm = true;
    } else {
      // Words without dashes land here too; this parser has no positional arguments.
      return BadUsage{"unknown argument '" + std::string(arg) + "'"};
    }
  }
  // An empty script stands for "no --script", here and in the tests below.
  if (!line.script.empty() && line.dumpOnly) return BadUsage{"--script and --dump do not go together"};
  // The Terminal test has to come before mode is set to Desktop, which would wipe out the trace of
  // --tui. A --gui beside --show is accepted, as both end in Desktop.
  if (line.showForm) {
    // The form opens in the desktop window; the terminal and scripts have forms of their own.
    if (line.mode == WidgetCommandLine::Mode::Terminal) return BadUsage{"--show and --tui do not go together"};
    if (!line.script.empty() || line.dumpOnly) return BadUsage{"--show does not go with --script or --dump"};
    line.mode = WidgetCommandLine::Mode::Desktop;
  }
  if (!line.script.empty() || line.dumpOnly) {
    // A line with --show has already been refused above, so a mode other than Automatic can only
    // come from --gui or --tui, as the message says.
    if (line.mode != WidgetCommandLine::Mode::Automatic)
      return BadUsage{"--gui and --tui do not go with --script or --dump"};
    line.mode = WidgetCommandLine::Mode::Headless;
  }
  // With none of the mode options, mode is still Automatic and the choice is left to the caller.
  // The pretty flag is accepted in every mode.
  return line;
}

}  // namespace lq
