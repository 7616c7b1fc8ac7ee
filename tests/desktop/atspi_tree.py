#!/usr/bin/python3
"""Prints what a screen reader sees of one program, through AT-SPI.

    atspi_tree.py PROGRAM_NAME [--details] [--keys KEYS] [--act ROLE:ACTION]
                  [BUTTON...]

First presses each BUTTON (a push button or a menu item of that name,
through its AT-SPI action, as a screen reader user would; after a push
button it waits until a window of the program opened or closed, and when
none does within 15 s it says so on standard error and goes on), then
prints one
line per accessible object of the program's windows that is visible (a
hidden widget is left out, with what it holds, as a screen reader leaves
it), indented by depth: "ROLE | NAME". Exits 1
when no program of that name is registered or a button is not found.

--details: below an object's line, one line for each of its actions,
"action | NAME", and for each object that labels it, "labelled by | NAME".

--keys KEYS: after the buttons, types KEYS (xdotool's key names) into the
window that has the keyboard and first prints what a screen reader was told
meanwhile: "name changed | ROLE | NEW NAME" for each name change announced.

--act ROLE:ACTION: then does the action of that name of the first object of
that role (as "combo box:ShowMenu" opens a drop-down list), waiting as a
press does, before the objects are printed. Exits 1 when there is no such object or action.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def details(node, depth, out):
    try:
        actions = node.queryAction()
        for i in range(actions.nActions):
            out.append("  " * depth + "action | " + actions.getName(i))
    except NotImplementedError:
        pass
    for relation in node.getRelationSet():
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            label = relation.getTarget(i)
            out.append("  " * depth + "labelled by | " + (label.name or ""))


def walk(node, depth, out, with_details):
    try:
        role = node.getRoleName()
        name = node.name or ""
        if not node.getState().contains(pyatspi.STATE_VISIBLE):
            return
    except Exception:  # an object that went away meanwhile
        return
    out.append("  " * depth + role + " | " + name.replace("\n", " "))
    if with_details:
        try:
            details(node, depth + 1, out)
        except Exception:
            pass
    if depth > 12:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out, with_details)


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


# How long an action may take to show (a window opening, a list unfolding),
# and how often the objects are read meanwhile.
SETTLE_TIMEOUT = 15.0
SETTLE_POLL = 0.1


def warn(text):
    print(text, file=sys.stderr)


def windows_shown(app):
    """The program's windows that show, "ROLE | NAME" each: what pressing a
    button that opens a window changes. Only the windows are read, not what
    they hold, so that waiting does not keep the program busy answering."""
    shown = []
    for w in range(app.childCount):
        try:
            window = app.getChildAtIndex(w)
            if window is not None and window.getState().contains(pyatspi.STATE_VISIBLE):
                shown.append(window.getRoleName() + " | " + (window.name or ""))
        except Exception:  # a window that went away meanwhile
            pass
    return shown


def shown_lines(app):
    lines = []
    for w in range(app.childCount):
        walk(app.getChildAtIndex(w), 0, lines, False)
    return lines


def settled_after(app, read, before):
    """Waits until what READ gives differs from BEFORE and two reads in a
    row agree: what the action opened or filled in has shown."""
    deadline = time.monotonic() + SETTLE_TIMEOUT
    last = None
    while time.monotonic() < deadline:
        now = read(app)
        if now != before and now == last:
            return True
        last = now
        time.sleep(SETTLE_POLL)
    return False


def press(app, label):
    button = pyatspi.findDescendant(
        app, lambda node: node.getRoleName() in ("push button", "menu item")
        and node.name == label)
    if button is None:
        return "no button named " + label
    before = windows_shown(app)
    button.queryAction().doAction(0)
    # A button opens a window: waited for here. What a menu item does shows
    # elsewhere (a menu's items tell nothing reliable once it closes): the
    # caller waits for that.
    if button.getRoleName() == "push button" and not settled_after(app, windows_shown, before):
        warn("no window opened or closed within %g s of pressing %s" % (SETTLE_TIMEOUT, label))
    return None


def act(app, role, action):
    node = pyatspi.findDescendant(app, lambda n: n.getRoleName() == role)
    if node is None:
        return "no " + role + " with the action " + action
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == action:
            before = shown_lines(app)
            actions.doAction(i)
            if not settled_after(app, shown_lines, before):
                warn("nothing shown changed within %g s of %s on the %s" % (
                    SETTLE_TIMEOUT, action, role))
            return None
    return "no " + role + " with the action " + action


def announced_while_typing(keys):
    """The name changes the program announces while KEYS are typed."""
    heard = []

    def on_name_change(event):
        if event.type != "object:property-change:accessible-name":
            return
        try:
            role = event.source.getRoleName()
            name = event.any_data if isinstance(event.any_data, str) else event.source.name
        except Exception:
            role, name = "?", "?"
        heard.append("name changed | " + role + " | " + str(name))

    # What a screen reader listens to: a program may send a change of name
    # only to those who listen to changes of value too.
    events = ["object:property-change:accessible-name", "object:property-change:accessible-value",
              "object:value-changed"]
    pyatspi.Registry.registerEventListener(on_name_change, *events)

    def type_keys():
        subprocess.run(["xdotool", "key", "--delay", "100"] + keys.split(), check=False)
        return False

    GLib.timeout_add(300, type_keys)
    GLib.timeout_add(2500, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_name_change, *events)
    return heard


def main():
    arguments = sys.argv[2:]
    with_details = "--details" in arguments
    if with_details:
        arguments.remove("--details")
    keys = None
    if "--keys" in arguments:
        at = arguments.index("--keys")
        keys = arguments[at + 1]
        del arguments[at:at + 2]
    action = None
    if "--act" in arguments:
        at = arguments.index("--act")
        action = arguments[at + 1].split(":", 1)
        del arguments[at:at + 2]
    app = find_application(sys.argv[1])
    if app is None:
        print("no application named " + sys.argv[1], file=sys.stderr)
        return 1
    for label in arguments:
        failure = press(app, label)
        if failure:
            print(failure, file=sys.stderr)
            return 1
    lines = announced_while_typing(keys) if keys else []
    failure = act(app, *action) if action else None
    if failure:
        print(failure, file=sys.stderr)
        return 1
    for w in range(app.childCount):
        walk(app.getChildAtIndex(w), 0, lines, with_details)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
