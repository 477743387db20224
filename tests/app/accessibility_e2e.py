#!/usr/bin/env python3
"""The window as assistive technology sees it: the real program under a virtual X server (the
caller provides DISPLAY) and a private session bus with its own accessibility bus, read through
AT-SPI with pyatspi.

Checks the tree of each tab's page (pressable nodes with a press action named in the program's
language, the title buttons' names, the gauge as a progress bar, the report as readable text, the
DTC search box as a named entry and the list as a table with named column headers and cells
without leading blanks, the hidden test button absent), then a Check Update done with the
keyboard alone: Tab until the button has the focus, Space, and the message box that follows is
an alert.

  accessibility_e2e.py <quillon> <artefact folder>
Exit code 77 (skipped) when dbus-run-session, the accessibility bus or pyatspi is missing.
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path[:0] = [os.path.join(HERE, "..", "support")]

SKIP = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def skip(why):
    print("SKIP:", why)
    sys.exit(SKIP)


if os.environ.get("QUILLON_A11Y_SESSION") != "1":
    # Runs itself again inside a private session bus with Debian's Python, which has pyatspi.
    python = "/usr/bin/python3"
    if not shutil.which("dbus-run-session") or not os.path.exists(BUS_LAUNCHER):
        skip("dbus-run-session or at-spi-bus-launcher is missing")
    if subprocess.run([python, "-c", "import pyatspi"], capture_output=True).returncode != 0:
        skip("pyatspi is missing")
    env = dict(os.environ, QUILLON_A11Y_SESSION="1")
    sys.exit(subprocess.run(["dbus-run-session", "--", python, "-B", *sys.argv],
                            env=env).returncode)

import pyatspi  # noqa: E402
from e2e import Scratch, Simulator  # noqa: E402
from xwindow import wait_until, windows  # noqa: E402

exe, artefacts = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def nodes(root):
    """Every node below `root` that is showing, depth first."""
    found = []

    def walk(node, depth):
        if node is None or depth > 40:
            return
        for i in range(node.childCount):
            try:
                child = node.getChildAtIndex(i)
            except Exception:  # noqa: BLE001 - a node that went away meanwhile
                continue
            if child is None:
                continue
            found.append(child)
            walk(child, depth + 1)
    walk(root, 0)
    return found


def role(node):
    return node.getRoleName()


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return
    raise AssertionError("no press action on " + node.name)


def find(root, name, roles=None):
    for node in nodes(root):
        if node.name == name and (roles is None or role(node) in roles):
            return node
    return None


PRESSABLE = ("push button", "page tab")


def pressable(root, name):
    node = find(root, name, PRESSABLE)
    return node is not None and "Press" in actions(node)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "QUILLON":
            return app
    return None


scratch = Scratch("quillon-a11y-")
bus = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
sim = Simulator(scratch.dir)
program = None
try:
    time.sleep(0.5)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QUILLON_ONLINE="1",
               QUILLON_UPDATE_HOST="127.0.0.1:9", **sim.env())
    out = open(scratch.path("program.txt"), "wb")
    program = subprocess.Popen([exe], env=env, cwd=scratch.dir, stdout=out,
                               stderr=subprocess.STDOUT)
    window = wait_until("the window", lambda: windows("^QUILLON$"), 20)[0]
    app = wait_until("the program on the accessibility bus", application, 20)
    # Connected and online: Check Update is enabled.
    wait_until("Check Update enabled", lambda: (
        (lambda n: n is not None and n.getState().contains(pyatspi.STATE_ENABLED))(
            find(app, "Check Update", PRESSABLE))), 20)

    # Internet Upgrade page.
    for name in ("Internet Upgrade", "Print", "DTC Lookup"):
        tab = find(app, name, ("page tab",))
        check(tab is not None and "Press" in actions(tab), "tab %r is a page tab with Press" % name)
    for name in ("Language settings", "Minimize", "Close", "Check Update"):
        check(pressable(app, name), "button %r with Press" % name)
    gauge = next((n for n in nodes(app) if role(n) == "progress bar"), None)
    check(gauge is not None and gauge.queryValue().maximumValue > 0, "the gauge is a progress bar")
    check(find(app, "Button3") is None, "the hidden test button is not exposed")
    check(find(app, "Print", ("push button",)) is None, "the Print page's buttons are not shown")

    # Print page: the four actions and the report's text.
    press(find(app, "Print", ("page tab",)))
    sim.command("report")
    for name in ("Print", "Clear", "Copy", "Edit"):
        check(pressable(app, name), "Print page button %r with Press" % name)
    report = wait_until("the report", lambda: next(
        (n for n in nodes(app) if n.name == "Report" and
         n.queryText().characterCount > 50), None), 15)
    text = report.queryText().getText(0, -1)
    check(role(report) in ("text", "entry", "document text") and len(text) > 50,
          "the report is a readable text node (%s, %d characters)" % (role(report), len(text)))
    check(find(app, "Check Update") is None, "the Internet Upgrade page is not shown")

    # DTC page.
    press(find(app, "DTC Lookup", ("page tab",)))
    search = wait_until("the search box", lambda: find(app, "Search trouble codes"), 5)
    check(role(search) in ("entry", "text"), "the search box is a named entry (%s)" % role(search))
    table = next((n for n in nodes(app) if role(n) == "table"), None)
    check(table is not None, "the trouble codes are a table")
    if table is not None:
        t = table.queryTable()
        headers = [t.getColumnDescription(c) for c in range(t.nColumns)]
        check(headers == ["Items", "Contents"], "column headers %r" % headers)
        cells = [t.getAccessibleAt(0, c).name for c in range(t.nColumns)]
        check(all(c and c == c.strip() for c in cells), "first row cells %r without blanks" % cells)

    # Back on the first page, Check Update by keyboard alone.
    press(find(app, "Internet Upgrade", ("page tab",)))
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True)
    focused = False
    for _ in range(40):
        subprocess.run(["xdotool", "key", "Tab"], capture_output=True)
        time.sleep(0.15)
        node = find(app, "Check Update", PRESSABLE)
        if node is not None and node.getState().contains(pyatspi.STATE_FOCUSED):
            focused = True
            break
    check(focused, "Tab reaches Check Update")
    subprocess.run(["import", "-window", str(window),
                    os.path.join(artefacts, "a11y-check-update-focus.png")], capture_output=True)
    subprocess.run(["xdotool", "key", "space"], capture_output=True)
    alert = wait_until("the message box", lambda: next(
        (n for n in nodes(app) if role(n) == "alert"), None), 30)
    check(alert is not None, "the outcome is told by an alert")
    check(sim.received(0x0103) >= 1, "the ScanTool was asked for its device information")
    subprocess.run(["xdotool", "key", "Return"], capture_output=True)
finally:
    if program is not None:
        program.kill()
        program.wait()
    sim.stop()
    bus.kill()
    bus.wait()
    scratch.remove()

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
