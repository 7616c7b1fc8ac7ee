#!/usr/bin/python3
"""Prints what a screen reader sees of one program, through AT-SPI.

    atspi_tree.py PROGRAM_NAME [BUTTON...]

First presses each BUTTON (a push button or a menu item of that name,
through its AT-SPI action, as a screen reader user would), then prints one
line per accessible object of the program's windows that is visible (a
hidden widget is left out, with what it holds, as a screen reader leaves
it), indented by depth: "ROLE | NAME". Exits 1
when no program of that name is registered or a button is not found.
"""
import sys
import time

import pyatspi


def walk(node, depth, out):
    try:
        role = node.getRoleName()
        name = node.name or ""
        if not node.getState().contains(pyatspi.STATE_VISIBLE):
            return
    except Exception:  # an object that went away meanwhile
        return
    out.append("  " * depth + role + " | " + name.replace("\n", " "))
    if depth > 12:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def press(app, label):
    button = pyatspi.findDescendant(
        app, lambda node: node.getRoleName() in ("push button", "menu item")
        and node.name == label)
    if button is None:
        return False
    button.queryAction().doAction(0)
    time.sleep(0.5)
    return True


def main():
    app = find_application(sys.argv[1])
    if app is None:
        print("no application named " + sys.argv[1], file=sys.stderr)
        return 1
    for label in sys.argv[2:]:
        if not press(app, label):
            print("no button named " + label, file=sys.stderr)
            return 1
    lines = []
    for w in range(app.childCount):
        walk(app.getChildAtIndex(w), 0, lines)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
