"""Drives one host's Plimo window through the accessibility tree (AT-SPI).

Runs inside the host (its namespaces, DISPLAY and session bus), one per host:
the AT-SPI client library talks to one accessibility bus per process. Reads one
JSON request per line on stdin and answers one JSON line on stdout:
  {"op": "press", "name": "Me", "role": "push button", "timeout": 10}
  -> {"ok": true, "result": ...} or {"ok": false, "error": "..."}
Elements are matched by accessible name (exactly, or as a part with
"contains": true) and optionally by role name; only showing elements count.
"""

import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

APP_NAME = os.environ.get("E2E_APP_NAME", "Plimo")
POLL_SECONDS = 0.1
PRESS_ACTIONS = ("press", "click", "activate", "toggle")
CONTROL_MASK = 1 << 2


class Failure(Exception):
    pass


def describe(element):
    try:
        return {"role": element.getRoleName(), "name": element.name or "",
                "checked": element.getState().contains(pyatspi.STATE_CHECKED)}
    except Exception:  # the element went away while being read
        return {"role": "?", "name": "?", "checked": False}


def text_of(element):
    """The text a person reads on the element: its name, else its text content."""
    name = element.name or ""
    if name:
        return name
    try:
        return element.queryText().getText(0, -1)
    except Exception:  # no text interface
        return ""


def showing(element):
    try:
        states = element.getState()
    except Exception:
        return False
    return states.contains(pyatspi.STATE_SHOWING) or states.contains(pyatspi.STATE_VISIBLE)


def applications():
    desktop = pyatspi.Registry.getDesktop(0)
    Atspi.Accessible.clear_cache(desktop)
    apps = []
    for app in desktop:
        try:
            # A program that quit may stay listed a little while; it no longer answers.
            if app is not None and app.name == APP_NAME and app.childCount >= 0:
                apps.append(app)
        except Exception:
            continue
    return apps


def walk(element, depth=0):
    """Every showing element below `element`, depth first, with its depth. What goes away
    while it is walked is left out."""
    try:
        children = list(element)
    except Exception:
        return
    for child in children:
        if child is None or not showing(child):
            continue
        yield child, depth
        yield from walk(child, depth + 1)


# The role of the element the current request searches below (the first showing one), or None.
scope = None


def elements():
    for app in applications():
        Atspi.Accessible.clear_cache(app)
        for element, _ in walk(app):
            if scope is None:
                yield element
            elif element.getRoleName() == scope:
                for inner, _ in walk(element):
                    yield inner
                return


def matches(element, name, role, contains):
    try:
        if role is not None and element.getRoleName() != role:
            return False
        value = text_of(element)
    except Exception:
        return False
    return name in value if contains else value == name


def poll(condition, timeout, what, interval=POLL_SECONDS):
    """Calls condition until it returns something. An element that goes away while it is read
    (a window closing, a program that quit and is still listed) fails that call only."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            found = condition()
        except Failure:
            raise
        except Exception as error:  # an AT-SPI call on an element that is gone
            found, last_error = None, error
        if found is not None:
            return found
        if time.monotonic() >= deadline:
            why = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"timed out after {timeout:g} s waiting for {what}{why}")
        time.sleep(interval)


def find_element(name, role=None, contains=False, timeout=10.0):
    def search():
        for element in elements():
            if matches(element, name, role, contains):
                return element
        return None

    kind = f"{role} " if role else ""
    return poll(search, timeout, f"{kind}{name!r}")


def window(timeout):
    def search():
        for app in applications():
            Atspi.Accessible.clear_cache(app)
            for child in app:
                if child is not None and child.getRoleName() in ("frame", "window") and child.name:
                    return child
        return None

    return poll(search, timeout, f"a {APP_NAME} window on the accessibility bus")


def op_wait_window(timeout=60.0):
    return describe(window(timeout))


def op_find(name, role=None, contains=False, timeout=10.0):
    return describe(find_element(name, role, contains, timeout))


def press_by_action(element, name):
    action = element.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for index, action_name in enumerate(names):
        if action_name.lower() in PRESS_ACTIONS:
            if not action.doAction(index):
                raise Failure(f"{name!r} refused {action_name}")
            return
    raise Failure(f"{name!r} has no press action (actions: {names})")


def focus(element, name, timeout):
    element.queryComponent().grabFocus()
    poll(lambda: True if element.getState().contains(pyatspi.STATE_FOCUSED) else None, timeout,
         f"{name!r} to take the keyboard focus")


def press_by_mouse(element, name):
    x, y, width, height = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if width <= 0 or height <= 0:
        raise Failure(f"{name!r} has no area to click")
    Atspi.generate_mouse_event(x + width // 2, y + height // 2, "b1c")


def op_press(name, role="push button", contains=False, timeout=10.0, via="auto"):
    """Presses a control: "mouse" (a click on its middle, as the tree places it), "keys"
    (focus, Space), "action" (its accessible press action, which Qt 6.4's Quick Controls
    buttons ignore), or "auto": the mouse where the control has an area, else the action."""
    return press(find_element(name, role, contains, timeout), name, timeout, via)


def op_press_when(name, texts, role="push button", timeout=10.0):
    """Presses a control as soon as it shows together with every one of `texts` (exact
    texts of other elements): one walk of the tree finds them all."""

    def search():
        control = None
        missing = set(texts)
        for element in elements():
            if control is None and matches(element, name, role, False):
                control = element
            elif missing:
                try:
                    missing.discard(text_of(element))
                except Exception:
                    continue
            if control is not None and not missing:
                return control
        return None

    element = poll(search, timeout, f"{role} {name!r} beside {list(texts)}")
    # Pressed the moment it shows: what is timed includes no wait of the driver's own.
    return press(element, name, timeout, "auto", settle=False)


def settled_for_a_click(element, name, timeout):
    """Waits, as a person does, until the control can be pressed and stays where it is: enabled,
    and at the same place in two looks a tenth of a second apart."""
    def ready():
        if not element.getState().contains(pyatspi.STATE_ENABLED):
            return None
        before = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        time.sleep(0.1)
        after = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        same = tuple(before) == tuple(after)
        return True if same and element.getState().contains(pyatspi.STATE_ENABLED) else None

    poll(ready, timeout, f"{name!r} to be enabled and stay in place")


def press(element, name, timeout, via, settle=True):
    if settle:
        settled_for_a_click(element, name, timeout)
    if via == "auto":
        _, _, width, height = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        via = "mouse" if width > 0 and height > 0 else "action"
    pressed = describe(element)
    # When it was pressed (CLOCK_MONOTONIC, the same in every process of the machine).
    pressed["at"] = time.monotonic()
    if via == "keys":
        focus(element, name, timeout)
        pressed["at"] = time.monotonic()
        op_key("space")
    elif via == "mouse":
        press_by_mouse(element, name)
    else:
        press_by_action(element, name)
    return pressed


def op_check(name, role="radio button", contains=False, timeout=10.0):
    """Makes a checkable control checked: presses it unless it is, then waits until it is."""
    element = find_element(name, role, contains, timeout)
    if not element.getState().contains(pyatspi.STATE_CHECKED):
        press_by_mouse(element, name)
    poll(lambda: True if find_element(name, role, contains, timeout).getState().contains(
        pyatspi.STATE_CHECKED) else None, timeout, f"{name!r} to be checked")
    return describe(element)


def op_type(name, text, role=None, contains=False, replace=True, timeout=10.0):
    element = find_element(name, role, contains, timeout)
    focus(element, name, timeout)
    if replace:
        op_key("a", ctrl=True)
    op_keys(text)
    return describe(element)


def op_key(keysym, ctrl=False):
    """Presses and releases one key: an X keysym name ("Return", "Escape") or a
    character, with Control held when `ctrl`."""
    code = KEYSYMS.get(keysym, ord(keysym) if len(keysym) == 1 else None)
    if code is None:
        raise Failure(f"unknown key {keysym!r}")
    if ctrl:
        Atspi.generate_keyboard_event(CONTROL_MASK, None, Atspi.KeySynthType.LOCKMODIFIERS)
    try:
        Atspi.generate_keyboard_event(code, None, Atspi.KeySynthType.SYM)
    finally:
        if ctrl:
            Atspi.generate_keyboard_event(CONTROL_MASK, None, Atspi.KeySynthType.UNLOCKMODIFIERS)
    return keysym


def op_keys(text):
    """Types `text` where the keyboard focus is."""
    Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)
    return text


KEYSYMS = {"Return": 0xFF0D, "Escape": 0xFF1B, "Tab": 0xFF09, "BackSpace": 0xFF08, "space": 0x20,
           "Down": 0xFF54, "Up": 0xFF52}


def op_pick_list_item(name, timeout=10.0):
    """Moves the keyboard focus to the list item that reads `name` (in one of its texts), as
    a person would with the arrow keys: focus the first item, then Down."""

    def items():
        found = []
        for element in elements():
            if element.getRoleName() == "list item":
                texts = [text_of(element)] + [text_of(child) for child in element if child]
                found.append((element, name in texts))
        return found

    listed = poll(lambda: items() or None, timeout, "a list")
    if not any(wanted for _, wanted in listed):
        raise Failure(f"no list item {name!r} among {len(listed)}")
    focus(listed[0][0], "the first list item", timeout)
    for _ in range(len(listed)):
        for element, wanted in items():
            if wanted and element.getState().contains(pyatspi.STATE_FOCUSED):
                return name
        op_key("Down")
        time.sleep(POLL_SECONDS)
    raise Failure(f"the arrow keys did not reach {name!r}")


def op_wait_focused(name, role=None, contains=False, timeout=10.0):
    """Waits until the control `name` has the keyboard focus, without moving the focus."""

    def focused():
        element = find_element(name, role, contains, timeout)
        return describe(element) if element.getState().contains(pyatspi.STATE_FOCUSED) else None

    return poll(focused, timeout, f"{name!r} to have the keyboard focus")


def op_focused(unlike=None, timeout=10.0):
    """Waits until a showing element has the keyboard focus and, with `unlike`, is not the one
    described so ({"role", "name"}, as this answers); returns it. Qt marks the focus scopes
    around the focused control focused too: the innermost one counts."""

    def search():
        found = None
        for element in elements():
            try:
                if element.getState().contains(pyatspi.STATE_FOCUSED):
                    found = element
            except Exception:
                continue
        if found is None:
            return None
        found = describe(found)
        if unlike is None or (found["role"], found["name"]) != (unlike["role"], unlike["name"]):
            return found
        return None

    return poll(search, timeout, "the keyboard focus to move" if unlike else "a focused control")


def op_text(name, role=None, contains=False, timeout=10.0):
    return text_of(find_element(name, role, contains, timeout))


def op_value(name, role=None, contains=False, timeout=10.0):
    """The content of a text field (its name is its label)."""
    element = find_element(name, role, contains, timeout)
    return element.queryText().getText(0, -1)


def op_wait_text(text, role=None, contains=False, timeout=10.0):
    return describe(find_element(text, role, contains, timeout))


def op_wait_count(name, count, role=None, timeout=10.0, interval=POLL_SECONDS):
    """Waits until `count` showing elements read `name`; when they were first seen so
    (CLOCK_MONOTONIC). Each look stops at the count-th."""

    def search():
        seen = 0
        for element in elements():
            if matches(element, name, role, False):
                seen += 1
                if seen >= count:
                    return {"at": time.monotonic()}
        return None

    return poll(search, timeout, f"{count} of {name!r}", interval)


def op_wait_gone(name, role=None, contains=False, timeout=10.0):
    def gone():
        for element in elements():
            if matches(element, name, role, contains):
                return None
        return True

    poll(gone, timeout, f"{name!r} to go away")
    return True


def op_texts(role=None, where=False):
    """Every showing element's role, name and text; with `where`, also its top edge on the
    screen ("y"), for telling which of several cards is on top."""
    found = []
    for element in elements():
        item = describe(element)
        if role is not None and item["role"] != role:
            continue
        item["text"] = text_of(element)
        if where:
            try:
                item["y"] = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[1]
            except Exception:  # no component: nowhere on the screen
                continue
        found.append(item)
    return found


def op_tree():
    lines = []
    for app in applications():
        Atspi.Accessible.clear_cache(app)
        lines.append(f"{app.getRoleName()} {app.name!r}")
        for element, depth in walk(app):
            item = describe(element)
            lines.append(f"{'  ' * (depth + 1)}{item['role']} {text_of(element)!r}")
    return "\n".join(lines)


def op_screenshot(path):
    """Saves the program's main window. Root captures miss what Qt Quick draws with GL."""
    title = window(5.0).name
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                          check=True).stdout
    window_id = None
    for line in tree.splitlines():
        fields = line.split()
        if f'"{title}"' in line and fields and fields[0].startswith("0x") and " 1x1+" not in line:
            window_id = fields[0]
            break
    if window_id is None:
        raise Failure(f"no X window titled {title!r}")
    subprocess.run(["import", "-window", window_id, path], check=True, capture_output=True)
    return path


OPS = {
    "wait_window": op_wait_window,
    "find": op_find,
    "press": op_press,
    "press_when": op_press_when,
    "wait_count": op_wait_count,
    "check": op_check,
    "type": op_type,
    "key": op_key,
    "keys": op_keys,
    "pick_list_item": op_pick_list_item,
    "text": op_text,
    "value": op_value,
    "wait_text": op_wait_text,
    "wait_gone": op_wait_gone,
    "wait_focused": op_wait_focused,
    "focused": op_focused,
    "texts": op_texts,
    "tree": op_tree,
    "screenshot": op_screenshot,
}


def main():
    global scope
    for line in sys.stdin:
        request = json.loads(line)
        op = OPS.get(request.pop("op", None))
        scope = request.pop("within", None)
        try:
            if op is None:
                raise Failure("unknown request")
            answer = {"ok": True, "result": op(**request)}
        except Failure as error:
            answer = {"ok": False, "error": str(error)}
        except Exception as error:  # an AT-SPI call failed: report it, keep serving
            answer = {"ok": False, "error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
