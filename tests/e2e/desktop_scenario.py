"""Two people, two Plimo windows: the end-to-end scenario, driven as a person would.

Run by scripts/e2e once both hosts' windows are starting:
  desktop_scenario.py --shots DIR --host a=ENTER_A:HOME_A:DEVICE_A --host b=...
ENTER is a program that runs a command inside that host's desktop; HOME its
home folder (received files land in HOME/Downloads); DEVICE the name the other
host shows for it. Steps marked `later` wait for pages that are not built yet.
"""

import argparse
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver"))

from plimo_e2e import Host, Scenario, expect, expect_equal, tree_digests  # noqa: E402

WINDOW_TITLE = "Plimo Transfer"
QMLTESTRUNNER = "/usr/lib/qt6/bin/qmltestrunner"
CHOOSER_PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver",
                             "tst_chooser_probe.qml")
SIDEBAR = ["Transfer", "Sent", "Received", "Me"]


def run(s, a, b):
    hosts = (a, b)

    @s.step("both windows show")
    def _():
        for host in hosts:
            expect_equal(host.wait_window(timeout=90), WINDOW_TITLE, f"{host.label}'s window title")

    @s.step("the sidebar entries are there by name")
    def _():
        for host in hosts:
            for entry in SIDEBAR:
                host.find(entry, role="push button")
            buttons = [item["name"] for item in host.texts(role="push button")]
            expect_equal(buttons[: len(SIDEBAR)], SIDEBAR, f"{host.label}'s first buttons")

    @s.step("A opens Me")
    def _():
        a.press("Me")
        a.wait_text("Me", role="label")

    @s.step("B opens Sent and Received and reads their empty states")
    def _():
        b.press("Sent")
        b.wait_text("No sent records yet")
        b.press("Received")
        b.wait_text("No received records yet")
        b.wait_gone("No sent records yet")

    # The placeholders' texts: the pages that replace them will say what to read instead.
    @s.step("both go back to Transfer")
    def _():
        for host in hosts:
            host.press("Transfer")
            host.wait_gone("No received records yet")
            host.wait_gone("Me", role="label")
            host.wait_text("No devices found nearby")

    @s.step("the driver picks a file and a folder in the choosers the pages open")
    def _():
        # The choosers alone (their pages are not there yet): Qt Quick's FileDialog and
        # FolderDialog in a test window on A's display, with their own accessibility agent.
        root = os.path.join(a.home, "chooser")
        picked = os.path.join(root, "one.txt")
        make_file(picked, 1000)
        folder = os.path.join(root, "album")
        for name in ("before", "album", "zeta"):
            os.makedirs(os.path.join(root, name), exist_ok=True)
        probe = subprocess.Popen(
            [a.enter, "env", "QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
             QMLTESTRUNNER, "-input", CHOOSER_PROBE],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        chooser = Host(f"{a.label}-chooser", a.enter, app="qmltestrunner")
        try:
            chooser.wait_window(timeout=30)
            chooser.find("Open", role="push button")
            chooser.screenshot(os.path.join(s.shots_dir, f"{s.number:02d}-file-chooser-{a.label}.png"))
            chooser.choose_path(picked)
            chooser.find("Open", role="push button")
            chooser.choose_folder(folder)
            output, _ = probe.communicate(timeout=30)
        finally:
            chooser.close()
            if probe.poll() is None:
                probe.kill()
        expect(f"chosen: [file://{picked}]" in output and f"chosen: file://{folder}\n" in output,
               f"the choosers' answers:\n{output}")

    later_steps(s, a, b)


def later_steps(s, a, b):
    """The rest of the scenario, each waiting for its page."""

    sent_root = os.path.join(a.home, "outgoing")
    received_root = os.path.join(b.home, "Downloads")

    @s.later("B sets its received files location",
             waits_for="the settings page (Me): a 'Received files location' button that opens "
                       "the folder chooser")
    def _():
        b.press("Me")
        b.press("Received files location")
        b.choose_folder(received_root)
        b.wait_text(received_root, contains=True)

    @s.later("A lists B's device and B lists A's",
             waits_for="the send page's device list (Transfer): one entry per device, named by "
                       "the device name")
    def _():
        a.press("Transfer")
        b.press("Transfer")
        a.find(b.device, timeout=30)
        b.find(a.device, timeout=30)

    @s.later("A picks two files and a folder and sends them to B",
             waits_for="the send page (Transfer): 'Add files', 'Add folder', a device entry "
                       "named by the device name, 'Send', the selection summary")
    def _():
        make_outgoing_tree(sent_root)
        for name in ("one.txt", "two.bin"):
            a.press("Add files")
            a.choose_path(os.path.join(sent_root, name))
        a.press("Add folder")
        a.choose_folder(os.path.join(sent_root, "album"))
        a.wait_text("3 selected", contains=True)
        a.press(b.device)
        a.press("Send")

    @s.later("B is asked and accepts",
             waits_for="the incoming prompt of the desktop frame: 'New transfer request', the "
                       "sender's device name, '3 items · <size>', 'Accept', 'Reject'; the toast "
                       "'Transfer accepted'")
    def _():
        b.wait_text("New transfer request", timeout=30)
        b.wait_text(a.device)
        b.wait_text("3 items · ", contains=True)
        b.press("Accept")
        b.wait_text("Transfer accepted")

    @s.later("the record pages show progress, then the transfer completed",
             waits_for="the Sent and Received record pages: a progress bar per active record, "
                       "the record's status text ('Sending', 'Receiving', 'Received'); the toasts "
                       "'Send complete' and 'Receive complete'")
    def _():
        a.press("Sent")
        b.press("Received")
        b.find("", role="progress bar", contains=True, timeout=30)
        a.wait_text("Send complete", timeout=120)
        b.wait_text("Receive complete", timeout=120)
        b.wait_text("Received", role="label")
        b.wait_gone("", role="progress bar", contains=True)

    @s.later("the received files match the sent ones (sha256 of both trees)",
             waits_for="the transfer above")
    def _():
        expect_equal(tree_digests(received_root), tree_digests(sent_root), "received tree")

    @s.later("A sends clipboard text; B shows it in the clipboard dialog",
             waits_for="the send page's 'Add clipboard text' and 'Send clipboard text', the "
                       "receiver's clipboard dialog 'Clipboard text from <device>' with the text "
                       "readable by name; a clipboard owner on A's display")
    def _():
        a.press("Transfer")
        a.press("Add clipboard text")
        a.press(b.device)
        a.press("Send")
        b.wait_text(f"Clipboard text from {a.device}", timeout=30)
        b.wait_text("Plimo clipboard check", contains=True)

    @s.later("a 1 GiB file: A pauses, then resumes; it completes",
             waits_for="the record pages' 'Pause' and 'Resume' buttons and the statuses "
                       "'Paused by you' / 'Paused by the other device'")
    def _():
        make_file(os.path.join(sent_root, "big.bin"), 1 << 30)
        a.press("Transfer")
        a.press("Add files")
        a.choose_path(os.path.join(sent_root, "big.bin"))
        a.press(b.device)
        a.press("Send")
        b.press("Accept", timeout=30)
        a.press("Sent")
        a.press("Pause", timeout=30)
        a.wait_text("Paused by you")
        b.wait_text("Paused by the other device")
        a.press("Resume")
        b.wait_text("Received", role="label", timeout=300)
        expect(os.path.getsize(os.path.join(received_root, "big.bin")) == 1 << 30, "size")

    @s.later("the detail page shows the media as thumbnails",
             waits_for="the transfer detail page: a record opens it; tabs 'All', 'Media', "
                       "'Files', 'Folders'; thumbnails as images named by their file names")
    def _():
        b.press("Received")
        b.press(f"{a.device}", contains=True)
        b.wait_text("Transfer details")
        b.press("Media")
        b.find("photo.png", role="image")

    @s.later("B rejects a transfer; A sees it rejected",
             waits_for="the incoming prompt's 'Reject', the toast 'Transfer rejected', the Sent "
                       "record's status")
    def _():
        a.press("Transfer")
        a.press("Add files")
        a.choose_path(os.path.join(sent_root, "one.txt"))
        a.press(b.device)
        a.press("Send")
        b.press("Reject", timeout=30)
        b.wait_text("Transfer rejected")
        a.press("Sent")
        a.wait_text("Rejected", contains=True, timeout=30)


def make_file(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        remaining = size
        block = os.urandom(1 << 20)
        while remaining > 0:
            file.write(block[: min(remaining, len(block))])
            remaining -= len(block)


def make_png(path, width, height):
    """A real picture (a gradient), so that the receiver can make a thumbnail of it."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\0" + b"".join(bytes((x * 255 // width, y * 255 // height, 128))
                                      for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                   chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def make_outgoing_tree(root):
    make_file(os.path.join(root, "one.txt"), 1000)
    make_file(os.path.join(root, "two.bin"), 3 << 20)
    make_png(os.path.join(root, "album", "photo.png"), 320, 240)
    make_file(os.path.join(root, "album", "deeper", "note.txt"), 10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shots", required=True)
    parser.add_argument("--host", action="append", required=True,
                        help="LABEL=ENTER:HOME:DEVICE")
    options = parser.parse_args()
    hosts = []
    for spec in options.host:
        label, rest = spec.split("=", 1)
        enter, home, device = rest.split(":")
        hosts.append(Host(label, enter, home=home, device=device))
    s = Scenario(hosts, options.shots)
    try:
        run(s, *hosts)
    finally:
        for host in hosts:
            host.close()
    counts = s.counts
    print(f"scenario: {counts['PASS']} passed, {counts['FAIL']} failed, {counts['SKIP']} skipped")
    return 1 if counts["FAIL"] else 0


if __name__ == "__main__":
    sys.exit(main())
