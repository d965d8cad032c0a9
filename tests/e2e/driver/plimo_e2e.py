"""The end-to-end scenario's vocabulary: hosts a person uses, and steps.

A `Host` is one machine of the test bed with its Plimo window; it starts an
accessibility agent (atspi_agent.py) inside the host and asks it to find
controls by accessible name, press them, type and read texts back. A
`Scenario` runs named steps in order, saves a screenshot of every host's window
after each step (NN-step-host.png) and prints one line per step:
  PASS <step> | FAIL <step>: <why> | SKIP <step>: <why>
After the first failure the remaining steps are reported skipped. A step that raises
StepWaits is reported skipped with its reason and does not stop the others.
"""

import contextlib
import hashlib
import json
import os
import re
import subprocess
import sys
import time

AGENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_agent.py")

# Run in a host's desktop with a window title: asks each top-level window of that title to
# close (WM_DELETE_WINDOW, as a window manager's close button does; the bed has no window
# manager) and prints how many it asked.
CLOSE_WINDOW = r"""
import ctypes, sys
ulong, voidp = ctypes.c_ulong, ctypes.c_void_p
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = voidp
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ulong
x11.XDefaultRootWindow.argtypes = [voidp]
x11.XInternAtom.restype = ulong
x11.XInternAtom.argtypes = [voidp, ctypes.c_char_p, ctypes.c_int]
x11.XQueryTree.argtypes = [voidp, ulong, ctypes.POINTER(ulong), ctypes.POINTER(ulong),
                           ctypes.POINTER(ctypes.POINTER(ulong)), ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowProperty.argtypes = [
    voidp, ulong, ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ulong, ctypes.POINTER(ulong),
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
x11.XSendEvent.argtypes = [voidp, ulong, ctypes.c_int, ctypes.c_long, voidp]
x11.XFlush.argtypes = [voidp]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", voidp), ("window", ulong), ("message_type", ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
net_name = x11.XInternAtom(display, b"_NET_WM_NAME", 0)
utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)


def title_of(window):
    # The title as a window manager reads it (UTF-8, in any language).
    kind, size, count, after = ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.POINTER(ctypes.c_ubyte)()
    if x11.XGetWindowProperty(display, window, net_name, 0, 1024, 0, utf8, ctypes.byref(kind),
                              ctypes.byref(size), ctypes.byref(count), ctypes.byref(after),
                              ctypes.byref(data)) != 0 or not data:
        return None
    return bytes(data[: count.value]).decode("utf-8", "replace")


root, parent = ulong(), ulong()
children, count = ctypes.POINTER(ulong)(), ctypes.c_uint()
x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root),
               ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
asked = 0
for i in range(count.value):
    if title_of(children[i]) != sys.argv[1]:
        continue
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = children[i]
    event.xclient.message_type = protocols
    event.xclient.format = 32
    event.xclient.data[0] = delete
    x11.XSendEvent(display, children[i], 0, 0, ctypes.byref(event))
    asked += 1
x11.XFlush(display)
print(asked)
"""


class StepFailed(Exception):
    pass


class StepWaits(Exception):
    """Raised by a step whose check fails only for want of something not built yet: the step
    is reported skipped with what it waits for and what it saw, and the scenario goes on."""


class Host:
    """One host's window, driven through its accessibility agent.

    `enter` is a program that runs a command inside the host with its desktop
    (display, session bus); `home` the home folder there, `device` the name
    the other host shows for it; `app` the accessible name of the program.
    """

    def __init__(self, label, enter, home=None, device=None, app="Plimo", default_timeout=10.0):
        self.label = label
        # With a catalogue (driver/catalogue.py) names and texts are given and read back in
        # English while the window shows them in its language; English left on screen where the
        # table has a translation is collected in `english_seen`.
        self.catalogue = None
        self.english_seen = set()
        self.enter = enter
        self.home = home
        self.device = device
        self.default_timeout = default_timeout
        self._within = None
        self._agent = subprocess.Popen(
            [enter, "env", f"E2E_APP_NAME={app}", "/usr/bin/python3", AGENT],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
            bufsize=1,
        )

    def close(self):
        if self._agent.poll() is None:
            try:
                self._agent.stdin.close()
            except OSError:
                pass
            try:
                self._agent.wait(5)
            except subprocess.TimeoutExpired:
                self._agent.kill()

    @contextlib.contextmanager
    def within(self, role):
        """Searches only below the first showing element of `role` (a "dialog", say)."""
        outer, self._within = self._within, role
        try:
            yield self
        finally:
            self._within = outer

    def _call(self, op, **args):
        if "timeout" in args and args["timeout"] is None:
            args["timeout"] = self.default_timeout
        if self._within is not None:
            args["within"] = self._within
        if self.catalogue is not None:
            args = self._shown(args)
        try:
            self._agent.stdin.write(json.dumps({"op": op, **args}) + "\n")
            self._agent.stdin.flush()
            line = self._agent.stdout.readline()
        except OSError:
            line = ""
        if not line:
            raise StepFailed(f"{self.label}: the accessibility agent stopped")
        answer = json.loads(line)
        if not answer["ok"]:
            raise StepFailed(f"{self.label}: {answer['error']}")
        if self.catalogue is not None:
            return self._english(answer["result"])
        return answer["result"]

    def _shown(self, args):
        shown = dict(args)
        for field in ("name", "text"):
            if isinstance(shown.get(field), str):
                shown[field] = self.catalogue.shown(shown[field])
        if isinstance(shown.get("texts"), list):
            shown["texts"] = [self.catalogue.shown(text) for text in shown["texts"]]
        if isinstance(shown.get("unlike"), dict):
            shown["unlike"] = self._shown(shown["unlike"])
        return shown

    def _english(self, result):
        if isinstance(result, list):
            return [self._english(item) for item in result]
        if isinstance(result, str):
            if result in self.catalogue.translated:
                self.english_seen.add(result)
            return self.catalogue.english(result)
        if not isinstance(result, dict):
            return result
        read = dict(result)
        for field in ("name", "text"):
            if field in read:
                read[field] = self._english(read[field])
        return read

    # What a person does.
    def wait_window(self, timeout=60.0):
        """Waits for the program's window; returns its title."""
        return self._call("wait_window", timeout=timeout)["name"]

    def find(self, name, role=None, contains=False, timeout=None):
        return self._call("find", name=name, role=role, contains=contains, timeout=timeout)

    def press(self, name, role="push button", contains=False, timeout=None, via="auto"):
        """Presses a control. `via`: "auto" (a mouse click on it, else its accessible press
        action), "mouse", "keys" (focus, Space) or "action"."""
        return self._call("press", name=name, role=role, contains=contains, timeout=timeout,
                          via=via)

    def open_page(self, name, timeout=None):
        """Opens a page from the sidebar (Transfer, Sent, Received, Me)."""
        return self.press(name, role="page tab", timeout=timeout)

    def press_when(self, name, texts, role="push button", timeout=None):
        """Presses a control as soon as it shows together with every one of `texts`, found in
        one look at the tree (where every look counts, as in a timing)."""
        return self._call("press_when", name=name, texts=list(texts), role=role, timeout=timeout)

    def wait_count(self, name, count, role=None, timeout=None, interval=0.1):
        """Waits until `count` showing elements read `name`; returns when they were first seen
        so (time.monotonic(), the same clock in every process of the machine)."""
        return self._call("wait_count", name=name, count=count, role=role, timeout=timeout,
                          interval=interval)["at"]

    def check(self, name, role="radio button", contains=False, timeout=None):
        """Makes a checkable control (a device row) checked, pressing it only if it is not."""
        return self._call("check", name=name, role=role, contains=contains, timeout=timeout)

    def type(self, name, text, role=None, replace=True, timeout=None):
        """Focuses the field named `name` and types `text` as key presses."""
        return self._call("type", name=name, text=text, role=role, replace=replace,
                          timeout=timeout)

    def key(self, keysym, ctrl=False):
        """Presses one key ("Return", "Escape", a character), with Control when `ctrl`."""
        return self._call("key", keysym=keysym, ctrl=ctrl)

    def keys(self, text):
        """Types `text` where the keyboard focus is."""
        return self._call("keys", text=text)

    def choose_path(self, path, timeout=None):
        """In the open file or folder chooser: types `path` into its location
        field (Ctrl+L shows it) and confirms with Return. A file is chosen at
        once; a folder is opened."""
        self.find("", role="dialog", contains=True, timeout=timeout)
        with self.within("dialog"):
            self.key("l", ctrl=True)
            self.find("", role="text", contains=True, timeout=timeout)
            self.key("a", ctrl=True)
            self.keys(path)
            self.key("Return")

    def choose_folder(self, path, timeout=None):
        """In the open folder chooser: opens the folder's parent, moves to the
        folder in the list and presses "Open"."""
        self.choose_path(os.path.dirname(path.rstrip("/")), timeout=timeout)
        with self.within("dialog"):
            self._call("pick_list_item", name=os.path.basename(path.rstrip("/")), timeout=timeout)
            self.press("Open", via="keys", timeout=timeout)

    def wait_text(self, text, role=None, contains=False, timeout=None):
        """Waits until a showing element reads `text` (its name or its text)."""
        return self._call("wait_text", text=text, role=role, contains=contains, timeout=timeout)

    def wait_focused(self, name, role=None, contains=False, timeout=None):
        """Waits until the control `name` has the keyboard focus (it is not given the focus)."""
        return self._call("wait_focused", name=name, role=role, contains=contains,
                          timeout=timeout)

    def focused(self, unlike=None, timeout=None):
        """The control with the keyboard focus ({"role", "name", "checked"}); with `unlike` (an
        answer of this), waits until the focus has moved from that one."""
        return self._call("focused", unlike=unlike, timeout=timeout)

    def tab_to(self, name, role="push button", most=12):
        """Presses Tab until the control `name` has the focus; fails when the focus stops
        moving or `most` presses do not reach it. Returns the stops walked through, each
        "role: name"."""
        walked = []
        try:
            now = self.focused(timeout=1)
        except StepFailed:
            now = None  # nothing has the focus yet: the first Tab gives it
        for _ in range(most):
            self.key("Tab")
            try:
                now = self.focused(unlike=now, timeout=5)
            except StepFailed:
                raise StepFailed(f"{self.label}: Tab stopped moving after {walked}") from None
            walked.append(f"{now['role']}: {now['name']}")
            if now["name"] == name and now["role"] == role:
                return walked
        raise StepFailed(f"{self.label}: Tab did not reach {name!r}; it walked {walked}")

    def wait_gone(self, name, role=None, contains=False, timeout=None):
        return self._call("wait_gone", name=name, role=role, contains=contains, timeout=timeout)

    def text(self, name, role=None, contains=False, timeout=None):
        return self._call("text", name=name, role=role, contains=contains, timeout=timeout)

    def value(self, name, role=None, timeout=None):
        """The content of the text field named `name`."""
        return self._call("value", name=name, role=role, timeout=timeout)

    def texts(self, role=None, where=False):
        """[{role, name, text}] of every showing element, in tree order; with `where` also
        its top edge on the screen ("y")."""
        return self._call("texts", role=role, where=where)

    def tree(self):
        return self._call("tree")

    def screenshot(self, path):
        return self._call("screenshot", path=path)

    # The rest of the person's desktop.
    def run(self, *command, stdin=None, timeout=60):
        """Runs a program in the host's desktop (its namespaces, display, HOME); its output."""
        done = subprocess.run([self.enter, *command], input=stdin, capture_output=True,
                              text=True, timeout=timeout)
        if done.returncode != 0:
            raise StepFailed(f"{self.label}: {' '.join(command)}: {done.stderr.strip()}")
        return done.stdout

    def close_window(self, title):
        """Asks the program's window to close, as a person closing it does."""
        if int(self.run("python3", "-c", CLOSE_WINDOW, title).strip() or 0) < 1:
            raise StepFailed(f"{self.label}: no window {title!r} to close")

    def copy_text(self, text):
        """Puts `text` on the desktop's clipboard as another program would (xclip keeps
        owning it in the background)."""
        # Not captured: the part of xclip that stays would hold the pipes open.
        done = subprocess.run([self.enter, "xclip", "-selection", "clipboard", "-in"],
                              input=text, text=True, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30)
        if done.returncode != 0:
            raise StepFailed(f"{self.label}: xclip failed ({done.returncode})")
        # The part of xclip that stays takes the clipboard a moment after the call returns.
        deadline = time.monotonic() + 10
        while True:
            out = subprocess.run([self.enter, "xclip", "-selection", "clipboard", "-out"],
                                 capture_output=True, text=True, timeout=30)
            if out.returncode == 0 and out.stdout == text:
                return
            if time.monotonic() >= deadline:
                raise StepFailed(f"{self.label}: the clipboard does not hold the copied text")
            time.sleep(0.1)


def hosts_from(values):
    """Hosts from command-line values LABEL=ENTER:HOME:DEVICE."""
    hosts = []
    for value in values:
        label, rest = value.split("=", 1)
        enter, home, device = rest.split(":")
        hosts.append(Host(label, enter, home=home, device=device))
    return hosts


def expect(condition, message):
    if not condition:
        raise StepFailed(message)


def expect_equal(actual, wanted, what):
    if actual != wanted:
        raise StepFailed(f"{what}: {actual!r}, wanted {wanted!r}")


def slug(title):
    return re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-")[:48]


class Scenario:
    def __init__(self, hosts, shots_dir, out=sys.stdout):
        self.hosts = hosts
        self.shots_dir = shots_dir
        self.out = out
        self.number = 0
        self.failed = False
        self.counts = {"PASS": 0, "FAIL": 0, "SKIP": 0}
        os.makedirs(shots_dir, exist_ok=True)
        for name in os.listdir(shots_dir):
            if name.endswith(".png"):
                os.remove(os.path.join(shots_dir, name))

    def _report(self, verdict, title, why=""):
        self.counts[verdict] += 1
        self.out.write(f"{verdict} {title}{': ' + why if why else ''}\n")
        self.out.flush()

    def _screenshots(self, title):
        for host in self.hosts:
            path = os.path.join(self.shots_dir, f"{self.number:02d}-{slug(title)}-{host.label}.png")
            try:
                host.screenshot(path)
            except StepFailed as error:
                self.out.write(f"  (no screenshot: {error})\n")

    def shot(self, host, what):
        """A screenshot of one host's window in the middle of the current step."""
        host.screenshot(os.path.join(self.shots_dir,
                                     f"{self.number:02d}-{slug(what)}-{host.label}.png"))

    def step(self, title):
        """Decorator: runs the function now as the next step."""

        def run(body):
            self.number += 1
            if self.failed:
                self._report("SKIP", title, "an earlier step failed")
                return body
            started = time.monotonic()
            try:
                body()
            except StepWaits as waiting:
                self._report("SKIP", title, f"waits for {waiting}")
            except StepFailed as error:
                self.failed = True
                self._report("FAIL", title, str(error))
                for host in self.hosts:
                    self.out.write(f"  accessibility tree of {host.label}:\n")
                    try:
                        self.out.write("    " + host.tree().replace("\n", "\n    ") + "\n")
                    except StepFailed as tree_error:
                        self.out.write(f"    ({tree_error})\n")
            else:
                self._report("PASS", title, f"{time.monotonic() - started:.1f} s")
            self._screenshots(title)
            return body

        return run

    def later(self, title, waits_for):
        """Decorator: a step whose page is not there yet; reported skipped, not run.

        Turn it into `step` once the page it waits for has landed.
        """

        def skip(body):
            self.number += 1
            self._report("SKIP", title, f"waits for {waits_for}")
            return body

        return skip


def tree_digests(root):
    """{relative path: sha256} of every file below `root`, and every folder as None."""
    digests = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            digests[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            path = os.path.join(folder, name)
            digests[os.path.relpath(path, root)] = file_digest(path)
    return digests


def file_digest(path):
    """sha256 of one file, in hex."""
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()
