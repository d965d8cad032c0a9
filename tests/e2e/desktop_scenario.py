"""Two people, two Plimo windows: the end-to-end scenario, driven as a person would.

Run by scripts/e2e once both hosts' windows are starting:
  desktop_scenario.py --shots DIR --host a=ENTER_A:HOME_A:DEVICE_A --host b=...
ENTER is a program that runs a command inside that host's desktop; HOME its
home folder (B chooses HOME/Incoming for received files); DEVICE the name the
other host shows for it. Steps marked `later` are reported skipped, not run.
"""

import argparse
import os
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver"))

from plimo_e2e import (Host, Scenario, StepFailed, expect, expect_equal,  # noqa: E402
                       tree_digests)

WINDOW_TITLE = "Plimo Transfer"
SIDEBAR = ["Transfer", "Sent", "Received", "Me"]
DISCOVERY_SECONDS = 5


def run(s, a, b):
    hosts = (a, b)
    sent_root = os.path.join(a.home, "outgoing")
    # Not the default download folder: B chooses it on Me.
    received_root = os.path.join(b.home, "Incoming")
    shown = {}

    @s.step("both windows show")
    def _():
        for host in hosts:
            expect_equal(host.wait_window(timeout=90), WINDOW_TITLE, f"{host.label}'s window title")
        shown["at"] = time.monotonic()

    @s.step("each lists the other in its nearby devices within 5 s of showing")
    def _():
        for host, other in ((a, b), (b, a)):
            left = shown["at"] + DISCOVERY_SECONDS - time.monotonic()
            host.find(other.device, role="radio button", timeout=max(left, 0.1))

    @s.step("the sidebar entries are there by name")
    def _():
        for host in hosts:
            for entry in SIDEBAR:
                host.find(entry, role="push button")
            buttons = [item["name"] for item in host.texts(role="push button")]
            expect_equal(buttons[: len(SIDEBAR)], SIDEBAR, f"{host.label}'s first buttons")

    @s.step("A opens Me; B sets its received files location there")
    def _():
        a.press("Me")
        a.wait_text("Preferences", role="heading")
        a.find(a.device, role="push button")
        os.makedirs(received_root, exist_ok=True)
        b.press("Me")
        b.wait_text("Received files location")
        b.press("Change")
        b.choose_folder(received_root)
        b.wait_text(received_root, role="link")

    @s.step("B opens Sent and Received and reads their empty states")
    def _():
        b.press("Sent")
        b.wait_text("No sent records yet")
        b.press("Received")
        b.wait_text("No received records yet")
        b.wait_gone("No sent records yet")

    @s.step("both go back to Transfer")
    def _():
        for host in hosts:
            host.press("Transfer")
            host.wait_gone("No received records yet")
            host.wait_gone("Preferences", role="heading")
            host.wait_text("Nearby devices")

    @s.step("A chooses a folder (50 files: 12 photos, 2 videos) and two photos; sends them to B")
    def _():
        make_outgoing_tree(sent_root)
        a.press("Add folder")
        a.choose_folder(os.path.join(sent_root, ALBUM))
        a.find(ALBUM, role="push button", timeout=30)
        for name in COVERS:
            a.press("Add files")
            a.choose_path(os.path.join(sent_root, name))
            a.find(name, role="push button", timeout=30)
        a.check(b.device)
        s.shot(a, "chosen")
        a.press("Send")
        a.press("Sent")
        a.wait_text("Waiting to send", role="label", timeout=30)
        a.wait_text("Waiting for receiver confirmation", role="label")

    @s.step("B is asked: the prompt names A and the item count; B accepts")
    def _():
        b.press("Received")
        b.wait_text("New transfer request", role="dialog", timeout=30)
        with b.within("dialog"):
            b.wait_text(a.device, role="label")
            b.wait_text(f"{1 + len(COVERS)} items · ", role="label", contains=True)
            s.shot(b, "prompt")
            b.press("Accept")
        b.wait_text("Transfer accepted")

    @s.step("both record pages show progress, then the transfer completed")
    def _():
        both(lambda: a.find("Sending", role="label", timeout=30),
             lambda: b.find("Receiving", role="label", timeout=30))
        both(lambda: a.find("", role="progress bar", contains=True),
             lambda: b.find("", role="progress bar", contains=True))
        both(lambda: s.shot(a, "progress"), lambda: s.shot(b, "progress"))
        both(lambda: a.wait_text("Sent", role="label", timeout=120),
             lambda: b.wait_text("Received", role="label", timeout=120))
        for host in hosts:
            host.wait_gone("", role="progress bar", contains=True)
            host.wait_text(other_of(host, a, b).device, role="label")

    @s.step("B's download folder holds exactly the sent tree (sha256 of every file)")
    def _():
        sent = tree_digests(sent_root)
        wanted = {path: digest for path, digest in sent.items()
                  if path in COVERS or path == ALBUM or path.startswith(ALBUM + os.sep)}
        expect(len([path for path, digest in wanted.items() if digest]) == 52, "52 files sent")
        expect_equal(tree_digests(received_root), wanted, "received tree")

    @s.step("B opens the transfer's details from its card and sees the photos as thumbnails")
    def _():
        b.press("Open media 1")
        b.wait_text("Transfer details")
        b.find(f"Media {len(COVERS)}", role="push button")
        b.find("Folders 1", role="push button")
        # The thumbnails themselves are only in the screenshot: the tiles are named by file.
        for name in COVERS:
            b.find(name, role="push button")

    @s.step("A sends a file again; B rejects it; both cards say it was canceled")
    def _():
        b.press("Received")
        a.press("Transfer")
        a.press("Add files")
        a.choose_path(os.path.join(sent_root, "single", "one.txt"))
        a.find("one.txt", role="push button", timeout=30)
        a.check(b.device)
        a.press("Send")
        a.press("Sent")
        b.wait_text("New transfer request", role="dialog", timeout=30)
        with b.within("dialog"):
            b.wait_text(a.device, role="label")
            b.wait_text("1 items · ", role="label", contains=True)
            b.press("Reject")
        b.wait_text("Transfer rejected")
        both(lambda: a.wait_text("Transfer canceled", role="label", timeout=30),
             lambda: b.wait_text("Transfer canceled", role="label", timeout=30))
        for host in hosts:
            host.wait_text("Canceled", role="label")

    later_steps(s, a, b, sent_root, received_root)


def other_of(host, a, b):
    return b if host is a else a


def both(first, second):
    """Runs two hosts' waits at once (each host has its own agent); raises the first failure."""
    errors = []

    def guarded(call):
        try:
            call()
        except StepFailed as error:
            errors.append(error)

    thread = threading.Thread(target=guarded, args=(second,))
    thread.start()
    guarded(first)
    thread.join()
    if errors:
        raise errors[0]


def later_steps(s, a, b, sent_root, received_root):
    """The rest of the scenario, not run yet."""

    @s.later("A sends clipboard text; B shows it in the clipboard dialog",
             waits_for="a clipboard owner on A's display (nothing owns the clipboard in the "
                       "test desktop yet)")
    def _():
        a.press("Transfer")
        a.press("Add clipboard text")
        a.check(b.device)
        a.press("Send")
        b.wait_text(f"Clipboard text from {a.device}", timeout=30)
        b.wait_text("Plimo clipboard check", contains=True)

    @s.later("a 1 GiB file: A pauses, then resumes; it completes",
             waits_for="its turn: it takes minutes in the sanitizer build, more than this run's "
                       "budget")
    def _():
        make_file(os.path.join(sent_root, "big", "big.bin"), 1 << 30)
        a.press("Transfer")
        a.press("Add files")
        a.choose_path(os.path.join(sent_root, "big", "big.bin"))
        a.check(b.device)
        a.press("Send")
        with b.within("dialog"):
            b.press("Accept", timeout=30)
        a.press("Sent")
        a.press("Paused", timeout=30)
        a.wait_text("Paused by you")
        b.wait_text("Paused by the other device")
        a.press("Continue transfer")
        b.wait_text("Received", role="label", timeout=300)
        expect(os.path.getsize(os.path.join(received_root, "big.bin")) == 1 << 30, "size")

    @s.later("the folder moves about as fast as scp and rsync move it",
             waits_for="its turn: a benchmark (bench/), not a step of this scenario")
    def _():
        pass


def make_file(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        remaining = size
        block = os.urandom(1 << 20)
        while remaining > 0:
            file.write(block[: min(remaining, len(block))])
            remaining -= len(block)


def make_png(path, width, height, shift=0):
    """A real picture (a gradient), so that the receiver can make a thumbnail of it."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\0" + b"".join(bytes((x * 255 // width, y * 255 // height,
                                             (128 + shift) % 256))
                                      for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                   chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def make_avi(path, width, height, frames, shade):
    """A short real video: uncompressed RGB frames in an AVI file, a bar moving across."""
    row_bytes = (width * 3 + 3) & ~3
    frame_size = row_bytes * height

    def chunk(kind, data):
        return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

    def listed(kind, data):
        return b"LIST" + struct.pack("<I", len(data) + 4) + kind + data

    movi = []
    for index in range(frames):
        bar = index * width // frames
        rows = []
        for y in range(height):
            row = b"".join(bytes((255, 255, 255)) if abs(x - bar) < 3 else
                           bytes((shade, y * 255 // height, x * 255 // width)) for x in range(width))
            rows.append(row + b"\0" * (row_bytes - width * 3))
        movi.append(b"".join(reversed(rows)))
    avih = struct.pack("<14I", 1000000 // 12, frame_size * 12, 0, 0x10, frames, 0, 1, frame_size,
                       width, height, 0, 0, 0, 0)
    strh = (b"vids" + b"DIB " + struct.pack("<IHHIIIIIIiI", 0, 0, 0, 0, 1, 12, 0, frames,
                                            frame_size, -1, 0) +
            struct.pack("<4h", 0, 0, width, height))
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, frame_size, 0, 0, 0, 0)
    header = listed(b"hdrl", chunk(b"avih", avih) +
                    listed(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    body = b"".join(chunk(b"00db", frame) for frame in movi)
    index = b"".join(b"00db" + struct.pack("<III", 0x10, 4 + i * (8 + frame_size), frame_size)
                     for i in range(frames))
    content = b"AVI " + header + listed(b"movi", body) + chunk(b"idx1", index)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(b"RIFF" + struct.pack("<I", len(content)) + content)


ALBUM = "album"
# Photos chosen on their own: only a transfer's own media (not those inside its folders) are
# shown as thumbnails on the detail page.
COVERS = ["cover-1.png", "cover-2.png"]
PHOTOS = [f"photo-{n:02d}.png" for n in range(1, 13)]
VIDEOS = ["clip-1.avi", "clip-2.avi"]
# A file large enough that the transfer lasts long enough to be watched.
BIG_FILE_BYTES = 96 << 20


def make_outgoing_tree(root):
    """50 files in nested folders below root/album: 12 photos, 2 short videos, 35 small
    documents and one large file; two photos beside it; and root/single/one.txt for a send
    on its own."""
    album = os.path.join(root, ALBUM)
    for n, name in enumerate(PHOTOS):
        folder = "photos" if n < 8 else os.path.join("photos", "trip")
        make_png(os.path.join(album, folder, name), 160 + 8 * n, 120, shift=n * 20)
    for n, name in enumerate(VIDEOS):
        make_avi(os.path.join(album, "videos", name), 64, 48, 12, shade=60 + 120 * n)
    for n in range(35):
        folder = os.path.join("documents", f"year-{2020 + n % 3}", f"month-{n % 5 + 1:02d}")
        make_file(os.path.join(album, folder, f"note-{n:02d}.txt"), 100 + 997 * n)
    make_file(os.path.join(album, "archive", "big.bin"), BIG_FILE_BYTES)
    for n, name in enumerate(COVERS):
        make_png(os.path.join(root, name), 200, 150, shift=90 + 70 * n)
    make_file(os.path.join(root, "single", "one.txt"), 1000)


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
