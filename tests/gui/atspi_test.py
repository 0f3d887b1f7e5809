#!/usr/bin/python3
"""The desktop window as a screen reader meets it, through a real AT-SPI client.

lq-widget-desktop runs on a demo store in a window under Xvfb, with Qt's
AT-SPI bridge on (the accessibility bus starts on the private session bus
the suite runs in); keys go in through XTest (xdotool), as a person types
them. pyatspi, what screen readers on this platform are built on, walks the
window's accessible tree and listens to its events: the window's role and
name, every control's name, role, value and description, the focus when the
form opens, and the status line's announcement after Done.

Usage: atspi_test.py LQ_WIDGET_DESKTOP LQ_STORE
Exits 77 (skipped) when a part it needs is missing, unless
LQ_REQUIRE_DESKTOP=1 says the desktop tests must run, as in CI.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def unavailable(why):
    print("atspi_test: " + why, file=sys.stderr)
    sys.exit(1 if os.environ.get("LQ_REQUIRE_DESKTOP") == "1" else SKIPPED)


try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    unavailable(f"no AT-SPI client ({error}): install python3-pyatspi")
for tool in ("Xvfb", "xdotool"):
    if shutil.which(tool) is None:
        unavailable(f"{tool} not found: install xvfb and xdotool")
if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    unavailable("no session bus: run the suite inside its private bus (./lq test)")

# Placeholders of the form's fields: a description must never repeat one.
PLACEHOLDERS = {"Amount", "Description", "Category", "Payee", "Tag", "Tap here to add a note\u2026"}
COMPLETES = "Completes what you type from the names in the list"
LIST_ROLES = {pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_LIST}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


events = []


def record(event):
    try:
        source = (event.source.getRole(), event.source.name)
    except Exception:  # the source may be gone already
        source = (None, None)
    data = event.any_data if isinstance(event.any_data, str) else None
    if event.type.startswith(("object:state-changed:showing", "object:state-changed:selected")):
        data = event.detail1  # 1: shown, selected
    events.append((event.type, source, data))


def pump_until(condition, seconds=60):
    """Runs the client's loop until condition() holds; False when it never does within `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if condition():
            return True
        time.sleep(0.02)
    return False


def text_of(accessible):
    try:
        return accessible.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def showing_descendants(accessible):
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        yield child
        yield from showing_descendants(child)


def find(root, role, name):
    for accessible in showing_descendants(root):
        if accessible.getRole() == role and accessible.name == name:
            return accessible
    return None


def labels_of(accessible):
    return [
        relation.getTarget(0).name
        for relation in accessible.getRelationSet()
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
    ]


def press(accessible):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def last_focus():
    focused = [source for kind, source, _ in events if kind == "object:state-changed:focused" and source[0]]
    return focused[-1] if focused else None


def check_controls(window, rows):
    """rows: (role, name, {"description": ..., "text": ..., "states": {...}, "labels": [...]}) in a table."""
    for role, name, expected in rows:
        accessible = find(window, role, name)
        check(accessible is not None, f"a showing {role} named {name!r}")
        if accessible is None:
            continue
        if "description" in expected:
            check(
                accessible.description == expected["description"],
                f"{name!r} described as {expected['description']!r}, not {accessible.description!r}",
            )
        if "text" in expected:
            text = text_of(accessible)
            matches = re.fullmatch(expected["text"], text or "") if text is not None else False
            check(matches, f"{name!r} reads {expected['text']!r} as its text, not {text!r}")
        for state in expected.get("states", ()):
            check(accessible.getState().contains(state), f"{name!r} is {pyatspi.stateToString(state)}")
        for state in expected.get("not states", ()):
            check(not accessible.getState().contains(state), f"{name!r} is not {pyatspi.stateToString(state)}")
        if "labels" in expected:
            check(labels_of(accessible) == expected["labels"], f"{name!r} labelled by {expected['labels']}")
        if expected.get("no value"):
            try:
                value = accessible.queryValue().currentValue
                check(False, f"{name!r} offers a number as its value ({value})")
            except NotImplementedError:
                pass


def check_descriptions(window):
    """No control repeats its name or a placeholder as its description."""
    for accessible in showing_descendants(window):
        description = accessible.description
        if not description:
            continue
        check(description != accessible.name, f"{accessible.name!r} repeats its name as description")
        check(description not in PLACEHOLDERS, f"{accessible.name!r} reads its placeholder {description!r}")


def main():
    widget_program, store_program = sys.argv[1], sys.argv[2]
    home = tempfile.mkdtemp(prefix="lq-atspi-")
    environment = dict(os.environ)
    for variable, folder in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"), ("XDG_STATE_HOME", "state")):
        environment[variable] = os.path.join(home, folder)
    subprocess.run([store_program, "demo"], env=environment, check=True, stdout=subprocess.DEVNULL)

    # The display's number comes back on a pipe, so parallel runs never collide.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write_end],
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as display_pipe:
        display = display_pipe.readline().strip()
    if not display:
        unavailable("Xvfb did not start")
    environment.update(
        DISPLAY=":" + display,
        QT_QPA_PLATFORM="xcb",
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
        LANG="C.UTF-8",
    )
    environment.pop("WAYLAND_DISPLAY", None)
    os.environ["DISPLAY"] = environment["DISPLAY"]  # for xdotool

    # Listening first: the bridge sends only the events some client listens to.
    for kind in (
        "object:state-changed:showing",
        "object:state-changed:selected",
        "object:text-changed",
        "object:state-changed:focused",
    ):
        pyatspi.Registry.registerEventListener(record, kind)

    widget = subprocess.Popen([widget_program, "--gui"], env=environment)
    try:
        run(widget, environment)
    finally:
        if widget.poll() is None:
            widget.send_signal(signal.SIGTERM)
        status = widget.wait(timeout=60)
        # A logout's signal quits as Quit does: the process ends by itself, reporting it.
        check(status == 128 + signal.SIGTERM, f"lq-widget-desktop quit on SIGTERM (exit {status})")
        xvfb.terminate()
        xvfb.wait(timeout=60)
        shutil.rmtree(home, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed", file=sys.stderr)
        sys.exit(1)
    print("every check passed")


def run(widget, environment):
    application = []

    def found():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == widget.pid:
                application[:] = [app]
        return bool(application) and application[0].childCount > 0

    check(pump_until(found), "lq-widget-desktop appears to the AT-SPI client")
    if not application:
        return
    window = application[0].getChildAtIndex(0)
    opener = "New Transaction\u2026"
    check(pump_until(lambda: find(window, pyatspi.ROLE_PUSH_BUTTON, opener) is not None), "the window shows")
    check(window.getRole() == pyatspi.ROLE_FRAME, f"the window is a frame, not a {window.getRoleName()}")
    check(window.name == "LQ Today", f"the window is named by its title, not {window.name!r}")
    status = find(window, pyatspi.ROLE_STATUS_BAR, "Status")
    check(status is not None, "the status line is a status bar named Status")

    # The keyboard opens the form; the focus goes to the amount, and to no list on its way.
    window_id = subprocess.run(
        ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(widget.pid)],
        env=environment,
        capture_output=True,
        text=True,
        check=True,
    ).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
    pump_until(lambda: False, 0.3)
    events.clear()
    key("Return")
    check(
        pump_until(lambda: last_focus() == (pyatspi.ROLE_TEXT, "Amount")),
        f"opening the form focuses the amount (last focus {last_focus()})",
    )
    on_the_way = [
        (k, s) for k, s, _ in events if k.startswith(("object:state-changed:focused", "object:state-changed:selected"))
        and s[0] in LIST_ROLES
    ]
    check(not on_the_way, f"no list item is focused or selected as the form opens ({on_the_way})")

    # Down on the account pop-up chooses the next account: the reader hears its
    # menu item, with currency and owner, once; the hidden transfer pop-ups
    # that follow the choice say nothing.
    key("shift+Tab")
    check(pump_until(lambda: last_focus() == (pyatspi.ROLE_COMBO_BOX, "Checking")), f"Shift-Tab reaches the account ({last_focus()})")
    events.clear()
    key("Down")
    check(pump_until(lambda: find(window, pyatspi.ROLE_COMBO_BOX, "Savings") is not None), "Down chooses Savings")
    pump_until(lambda: False, 0.3)
    chosen = [s[1] for k, s, d in events if k.startswith("object:state-changed:selected") and d == 1]
    check(chosen == ["Savings, EUR \u00b7 Alice"], f"the reader hears the account chosen, once ({chosen})")
    key("Up")
    check(pump_until(lambda: find(window, pyatspi.ROLE_COMBO_BOX, "Checking") is not None), "Up chooses Checking again")
    key("Tab")
    check(pump_until(lambda: last_focus() == (pyatspi.ROLE_TEXT, "Amount")), "Tab goes back to the amount")

    # Every control of the expense form, with the extra options open.
    press(find(window, pyatspi.ROLE_PUSH_BUTTON, "Extra options"))
    check(pump_until(lambda: find(window, pyatspi.ROLE_SPIN_BUTTON, "Date") is not None), "Extra options shows the date")
    completes = {"description": COMPLETES, "states": {pyatspi.STATE_EDITABLE}}
    check_controls(
        window,
        [
            (pyatspi.ROLE_PANEL, "Transaction type", {}),
            (pyatspi.ROLE_RADIO_BUTTON, "Expense", {"description": "", "states": {pyatspi.STATE_CHECKED}}),
            (pyatspi.ROLE_RADIO_BUTTON, "Income", {"description": "", "not states": {pyatspi.STATE_CHECKED}}),
            (pyatspi.ROLE_RADIO_BUTTON, "Transfer", {"description": "", "not states": {pyatspi.STATE_CHECKED}}),
            (pyatspi.ROLE_COMBO_BOX, "Checking", {"description": "Account", "text": "Checking", "labels": []}),
            (pyatspi.ROLE_TEXT, "Amount", {"description": "", "text": "", "states": {pyatspi.STATE_FOCUSED}}),
            (pyatspi.ROLE_COMBO_BOX, "Description", {"states": {pyatspi.STATE_EDITABLE}}),
            (pyatspi.ROLE_TEXT, "Description", completes),
            (pyatspi.ROLE_TEXT, "Category", completes),
            (pyatspi.ROLE_TEXT, "Payee", completes),
            (pyatspi.ROLE_PUSH_BUTTON, "Show the list for Category", {"description": ""}),
            (pyatspi.ROLE_SPIN_BUTTON, "Date", {"text": r"\d{1,2} \w{3} \d{4}( +\d\d:\d\d)?", "no value": True}),
            (pyatspi.ROLE_TEXT, "Notes", {"description": "", "text": ""}),
            (pyatspi.ROLE_PUSH_BUTTON, "Cancel", {}),
            (pyatspi.ROLE_PUSH_BUTTON, "Done", {"not states": {pyatspi.STATE_SENSITIVE}}),
            (pyatspi.ROLE_STATUS_BAR, "Status", {"text": "Enter an amount"}),
        ],
    )
    check_descriptions(window)
    for accessible in showing_descendants(window):
        check(accessible.getRole() != pyatspi.ROLE_FILLER or not accessible.name, f"{accessible.name!r} is a filler")

    # The account pop-up's menu: its items say currency and owner, the chosen one is selected.
    account = find(window, pyatspi.ROLE_COMBO_BOX, "Checking")
    menu = account.getChildAtIndex(0) if account is not None and account.childCount else None
    check(menu is not None, "the account pop-up has its menu as its child")
    if menu is not None:
        items = {menu.getChildAtIndex(i).name: menu.getChildAtIndex(i) for i in range(menu.childCount)}
        for item in ("Checking, EUR \u00b7 Alice", "US Card, USD \u00b7 Alice", "Sterling, GBP \u00b7 Bob"):
            check(item in items, f"the menu has {item!r} (it has {sorted(items)})")
        chosen = items.get("Checking, EUR \u00b7 Alice")
        check(chosen is not None and chosen.getState().contains(pyatspi.STATE_SELECTED), "the chosen account is selected")

    # Done: the status line's notification shows with what was saved; readers
    # speak a notification that shows wherever the focus is.
    events.clear()
    type_text("100")
    key("Return")

    def announced():
        return [
            source[1] or ""
            for kind, source, shown in events
            if kind.startswith("object:state-changed:showing") and shown == 1 and source[0] == pyatspi.ROLE_NOTIFICATION
        ]

    check(
        pump_until(lambda: any(name.startswith("Saved: 100.00 EUR") for name in announced())),
        f"Done is announced by the status line's notification ({announced()})",
    )
    roles = [status.getChildAtIndex(i).getRole() for i in range(status.childCount)] if status is not None else []
    check(pyatspi.ROLE_NOTIFICATION in roles, f"the status bar holds its notification ({roles})")
    inserted = [d for k, s, d in events if k == "object:text-changed:insert" and s[0] == pyatspi.ROLE_STATUS_BAR]
    check(any(d and d.startswith("Saved: 100.00 EUR") for d in inserted), f"the status bar's text changes ({inserted})")
    check(re.match(r"Saved: 100\.00 EUR", text_of(status) or "") is not None, "the status bar reads what was saved")

    # A transfer: each pop-up is named by its account and labelled by its row.
    key("Return")  # the collapsed widget opens again
    check(pump_until(lambda: last_focus() == (pyatspi.ROLE_TEXT, "Amount")), "the form opens again")
    press(find(window, pyatspi.ROLE_RADIO_BUTTON, "Transfer"))
    check(pump_until(lambda: find(window, pyatspi.ROLE_LABEL, "From") is not None), "Transfer shows From and To")
    check_controls(
        window,
        [
            (pyatspi.ROLE_COMBO_BOX, "Checking", {"text": "Checking", "labels": ["From"], "description": ""}),
            (pyatspi.ROLE_COMBO_BOX, "Savings", {"text": "Savings", "labels": ["To"], "description": ""}),
        ],
    )
    check_descriptions(window)

    # Cancel: the entry it throws away takes the place of what was saved, and shows as news too.
    type_text("5")
    events.clear()
    key("Escape")
    check(
        pump_until(lambda: any(name and not name.startswith("Saved") for name in announced())),
        f"Cancel is announced in place of the save ({announced()}, status {text_of(status)!r})",
    )


if __name__ == "__main__":
    main()
