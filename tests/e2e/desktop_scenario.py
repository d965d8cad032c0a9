"""Two people, two Plimo windows: the end-to-end scenario, driven as a person would.

Run by scripts/e2e once both hosts' windows are starting:
  desktop_scenario.py --shots DIR --host a=ENTER_A:HOME_A:DEVICE_A --host b=...
ENTER is a program that runs a command inside that host's desktop; HOME its
home folder (B chooses HOME/Incoming for received files); DEVICE the name the
other host shows for it. Steps marked `later` are reported skipped, not run.
"""

import argparse
import json
import os
import signal
import struct
import subprocess
import sys
import threading
import time
import types
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver"))

import ended_badly  # noqa: E402

from plimo_e2e import (Scenario, StepFailed, StepWaits, expect, expect_equal,  # noqa: E402
                       file_digest, hosts_from, tree_digests)

WINDOW_TITLE = "Plimo Transfer"
SIDEBAR = ["Transfer", "Sent", "Received", "Me"]
DISCOVERY_SECONDS = 5


def run(s, a, b, bed):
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
                host.find(entry, role="page tab")
            tabs = [item["name"] for item in host.texts(role="page tab")]
            expect_equal(tabs[: len(SIDEBAR)], SIDEBAR, f"{host.label}'s page tabs")

    @s.step("A opens Me; B sets its received files location there")
    def _():
        a.open_page("Me")
        a.wait_text("Preferences", role="heading")
        a.find(a.device, role="push button")
        os.makedirs(received_root, exist_ok=True)
        b.open_page("Me")
        b.wait_text("Received files location")
        b.press("Change")
        b.choose_folder(received_root)
        b.wait_text(received_root, role="link")

    @s.step("B opens Sent and Received and reads their empty states")
    def _():
        b.open_page("Sent")
        b.wait_text("No sent records yet")
        b.open_page("Received")
        b.wait_text("No received records yet")
        b.wait_gone("No sent records yet")

    @s.step("both go back to Transfer")
    def _():
        for host in hosts:
            host.open_page("Transfer")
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
        # The page lets the chosen items go once the send is handed over; leaving it before
        # would keep them chosen for the next send.
        a.wait_gone(ALBUM, role="push button", timeout=60)
        a.open_page("Sent")
        a.wait_text("Waiting to send", role="label", timeout=30)
        a.wait_text("Waiting for receiver confirmation", role="label")

    @s.step("B is asked: the prompt names A and the item count; B accepts with the keyboard "
            "alone (the prompt takes the focus on Accept, Return presses it) and Tab then "
            "reaches the new card's Pause")
    def _():
        b.open_page("Received")
        b.wait_text("New transfer request", role="dialog", timeout=30)
        with b.within("dialog"):
            b.wait_text(a.device, role="label")
            b.wait_text(f"{1 + len(COVERS)} items · ", role="label", contains=True)
            b.wait_focused("Accept", role="push button")
            s.shot(b, "prompt")
            b.key("Return")
        # The toast ("Transfer accepted") lasts a few seconds: a slow walk of the tree can miss
        # it, so the prompt closing is what is waited for.
        b.wait_gone("New transfer request", role="dialog")
        # The focus went to the new card: once the card can be paused, Tab walks on through it
        # to its Pause.
        b.find("Pause transfer", role="push button", timeout=30)
        walked = b.tab_to("Pause transfer")
        # On through the page back to the sidebar: every stop is a control (one that shows its
        # focus ring), never the list itself.
        walked += b.tab_to("Transfer", role="page tab")
        print(f"  B's Tab stops from the new card: {walked}", flush=True)
        expect(not [stop for stop in walked if stop.startswith("list:")],
               f"a list is a Tab stop: {walked}")
        s.shot(b, "pause-focused")

    @s.step("both record pages show progress, then the transfer completed")
    def _():
        both(lambda: a.find("Sending", role="label", timeout=30),
             lambda: b.find("Receiving", role="label", timeout=30))
        both(lambda: a.find("", role="progress bar", contains=True, timeout=30),
             lambda: b.find("", role="progress bar", contains=True, timeout=30))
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
        b.open_page("Received")
        offer_one_file(a, b, os.path.join(sent_root, "single", "one.txt"))
        a.open_page("Sent")
        b.wait_text("New transfer request", role="dialog", timeout=30)
        with b.within("dialog"):
            b.wait_text(a.device, role="label")
            b.wait_text("1 item · ", role="label", contains=True)
            b.press("Reject")
        # The toast ("Transfer rejected") lasts a few seconds: a slow walk of the tree can miss
        # it, so the prompt closing is what is waited for.
        b.wait_gone("New transfer request", role="dialog")
        both(lambda: a.wait_text("Transfer canceled", role="label", timeout=30),
             lambda: b.wait_text("Transfer canceled", role="label", timeout=30))
        for host in hosts:
            host.wait_text("Canceled", role="label")

    @s.step("A sends a folder holding a file A may not read: the send is refused, the toast "
            "names that file, B is asked nothing and A's selection stays")
    def _():
        locked = os.path.join(sent_root, LOCKED_PARENT, LOCKED)
        a.open_page("Transfer")
        a.press("Add folder")
        a.choose_folder(locked)
        a.find(LOCKED, role="push button", timeout=30)
        a.check(b.device)
        a.press("Send")
        a.wait_text(UNREADABLE_TOAST, timeout=30)
        s.shot(a, "unreadable-file")
        a.find(LOCKED, role="push button")
        expect_equal(b.texts(role="dialog"), [], "B's dialogs")
        a.press("Clear selection")
        a.wait_gone(LOCKED, role="push button", timeout=30)

    @s.step("B's prompt over its send page: a click on the prompt's sender line changes nothing "
            "beneath (the page's selection stays) and the prompt stays")
    def _():
        b.open_page("Transfer")
        b.wait_text("Nearby devices")
        offer_one_file(a, b, os.path.join(sent_root, "single", "one.txt"))
        a.open_page("Sent")
        b.wait_text("New transfer request", role="dialog", timeout=30)
        rows = b.texts(role="radio button")
        dialogs = b.texts(role="dialog")
        with b.within("dialog"):
            b.press(a.device, role="label", via="mouse")
        time.sleep(1)  # whatever a click beneath would do has shown by now
        s.shot(b, "prompt-sender-clicked")
        expect_equal(b.texts(role="radio button"), rows, "B's device rows after the click")
        expect_equal(b.texts(role="dialog"), dialogs, "B's dialogs after the click")
        with b.within("dialog"):
            b.wait_text(a.device, role="label")
            b.press("Reject")
        b.wait_gone("New transfer request", role="dialog")
        wait_top_card(a, SEND_TITLES, {"Canceled"}, 30)

    in_other_languages(s, a, b, bed, sent_root)
    clipboard_pause_and_faults(s, a, b, sent_root, received_root, bed)


# B's program started as a person's desktop starts it in another language: the environment
# (env's arguments) and what the sidebar, the send page and an incoming request then read.
LANGUAGES = [
    {"name": "German", "env": ["-u", "LC_ALL", "-u", "LANGUAGE", "LANG=de_DE.UTF-8"],
     "sidebar": ["Übertragen", "Gesendet", "Empfangen", "Ich"],
     "send_page": ["Geräte in der Nähe", "Dateien hier ablegen"],
     "buttons": ["Dateien hinzufügen", "Ordner hinzufügen"],
     "request": "Neue Übertragungsanfrage", "accept": "Annehmen", "reject": "Ablehnen"},
    {"name": "Japanese", "env": ["-u", "LC_ALL", "LANG=C.UTF-8", "LANGUAGE=ja"],
     "sidebar": ["転送", "送信済み", "受信済み", "マイページ"],
     "send_page": ["近くのデバイス", "ここにファイルをドロップ"],
     "buttons": ["ファイルを追加", "フォルダーを追加"],
     "request": "新しい転送リクエスト", "accept": "承諾", "reject": "拒否"},
]


def in_other_languages(s, a, b, bed, sent_root):
    """B's program started again in German and in Japanese: its pages and an incoming request
    read in that language; then B is back in English."""
    for language in LANGUAGES:
        @s.step(f"B started in {language['name']}: the sidebar, the send page and A's request "
                "read in it")
        def _(language=language):
            restart_b(bed, a, b, language["env"])
            tabs = [item["name"] for item in b.texts(role="page tab")]
            expect_equal(tabs[: len(language["sidebar"])], language["sidebar"], "B's page tabs")
            b.open_page(language["sidebar"][0])
            for text in language["send_page"]:
                b.wait_text(text)
            for name in language["buttons"]:
                b.find(name, role="push button")
            s.shot(b, "send-page")
            offer_one_file(a, b, os.path.join(sent_root, "single", "one.txt"))
            b.wait_text(language["request"], role="dialog", timeout=30)
            with b.within("dialog"):
                b.wait_text(a.device, role="label")
                b.find(language["accept"], role="push button")
                s.shot(b, "prompt")
                b.press(language["reject"])
            b.wait_gone(language["request"], role="dialog")

    @s.step("B started again in English")
    def _():
        expect_equal(restart_b(bed, a, b), WINDOW_TITLE, "B's window title")
        b.find(SIDEBAR[0], role="page tab")


def restart_b(bed, a, b, language_env=()):
    """B's program stopped and started again (in the language `language_env` sets); returns
    once A lists it online again, after it had listed it offline (A's Send waits for that).
    Returns B's window title."""
    bed.kill_b()
    a.open_page("Transfer")
    a.wait_text("offline", role="label", timeout=30)
    bed.start_b(language_env)
    title = b.wait_window(timeout=90)
    b.find(a.device, role="radio button", timeout=30)
    a.wait_text("online", role="label", timeout=30)
    return title


def offer_one_file(a, b, path):
    """A chooses one file on its send page and sends it to B; returns once the page let it go
    (leaving the page before would keep it chosen for the next send)."""
    name = os.path.basename(path)
    a.open_page("Transfer")
    a.press("Add files")
    a.choose_path(path)
    a.find(name, role="push button", timeout=30)
    a.check(b.device)
    a.press("Send")
    a.wait_gone(name, role="push button", timeout=60)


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


# What a receiver's card says when its received files location fills up.
DISK_FULL = "Not enough space on this device"
PEER_DISK_FULL = "The other device ran out of space"
NOT_WRITABLE = "Directory is not writable. Choose another location."
# A folder with a file of mode 000 in it, which A (not all-powerful) cannot read; alone in its
# parent, so that it is the first entry of the folder chooser's list.
LOCKED_PARENT = "unreadable"
LOCKED = "locked"
UNREADABLE = "secret.txt"
UNREADABLE_TOAST = (f"Send failed: {LOCKED}/{UNREADABLE} can't be read. Make sure you may open "
                    "it and try again")

# The title of a card on each side, by what it says of the transfer.
SEND_TITLES = {"Waiting to send": "waiting", "Sending": "moving", "Sending paused": "paused",
               "Sent": "completed", "Canceled": "canceled", "Send failed": "failed",
               "File not found": "failed", "File was modified": "failed",
               "Failed to read file": "failed", PEER_DISK_FULL: "failed",
               "The other device is busy, try again later": "failed"}
RECEIVE_TITLES = {"Receiving": "moving", "Transfer paused": "paused", "Received": "completed",
                  "Canceled": "canceled", "No write permission": "failed",
                  "File is corrupted": "failed", DISK_FULL: "failed", NOT_WRITABLE: "failed"}


PAUSE_REASONS = ("Paused", "Paused by you", "Paused by the other device")


def top_card_title(host, titles):
    """The title of the card on top of the record page (the newest), or None."""
    shown = [item for item in host.texts(role="label", where=True) if item["text"] in titles]
    return min(shown, key=lambda item: item["y"])["text"] if shown else None


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise StepFailed(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(0.2)


def settled(read, timeout, what):
    """Waits until `read` gives the same value twice, a second apart; returns it."""
    last = [read()]

    def same_as_a_second_ago():
        time.sleep(1)
        value = read()
        steady = value == last[0]
        last[0] = value
        return steady

    wait_until(same_as_a_second_ago, timeout, what)
    return last[0]


def wait_top_card(host, titles, wanted, timeout):
    """Waits until the newest card reads one of `wanted`; returns that title."""
    seen = []

    def reads_wanted():
        title = top_card_title(host, titles)
        if not seen or seen[-1] != title:
            seen.append(title)
        return title if title in wanted else None

    try:
        return wait_until(reads_wanted, timeout, f"{host.label}'s newest card to read {wanted}")
    except StepFailed as error:
        raise StepFailed(f"{error}; it read {seen}") from None


def progress_percent(host):
    """The percentage on the first showing progress bar, or None."""
    bars = host.texts(role="progress bar")
    if not bars:
        return None
    try:
        return int(bars[0]["text"].rstrip("%"))
    except ValueError:
        return None


def link_tx_bytes(link):
    """Bytes the link's A end has sent so far (its interface counters)."""
    ns, iface = link
    out = subprocess.run(["ip", "-n", ns, "-s", "-j", "link", "show", "dev", iface],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)[0]["stats64"]["tx"]["bytes"]


def set_link(link, up):
    ns, iface = link
    subprocess.run(["ip", "-n", ns, "link", "set", "dev", iface, "up" if up else "down"],
                   check=True)


def digest_in_host(host, path):
    """sha256 of a file as the host sees it (its own mounts), or None when it is not there."""
    out = host.run("sh", "-c", 'test -f "$1" && sha256sum "$1" || true', "sh", path)
    return out.split()[0] if out.strip() else None


def clipboard_pause_and_faults(s, a, b, sent_root, received_root, bed):
    """The clipboard, a large file paused and resumed, and the faults: a lost link, a full
    download folder, the receiving program killed."""
    large = os.path.join(sent_root, "large", "large.bin")

    def send_file(path, folder=False, accept=True):
        """A sends one file (or folder) to B from the send page; B accepts it (or is left
        asked, its prompt showing, when not `accept`)."""
        a.open_page("Transfer")
        if folder:
            a.press("Add folder")
            a.choose_folder(path)
        else:
            a.press("Add files")
            a.choose_path(path)
        a.find(os.path.basename(path), role="push button", timeout=30)
        a.check(b.device)
        a.press("Send")
        # The page lets the chosen items go once the send is handed over; leaving it before
        # would keep them chosen for the next send.
        a.wait_gone(os.path.basename(path), role="push button", timeout=60)
        a.open_page("Sent")
        b.open_page("Received")
        b.wait_text("New transfer request", role="dialog", timeout=30)
        with b.within("dialog"):
            b.wait_text(a.device, role="label")
            if not accept:
                return
            b.press("Accept")
        b.wait_gone("New transfer request", role="dialog")

    def both_moving(timeout=30):
        both(lambda: wait_top_card(a, SEND_TITLES, {"Sending"}, timeout),
             lambda: wait_top_card(b, RECEIVE_TITLES, {"Receiving"}, timeout))

    def both_completed(timeout):
        both(lambda: wait_top_card(a, SEND_TITLES, {"Sent"}, timeout),
             lambda: wait_top_card(b, RECEIVE_TITLES, {"Received"}, timeout))

    def same_file(sent, received_name):
        received = os.path.join(received_root, received_name)
        expect(os.path.exists(received), f"no {received_name} in B's received files location")
        expect_equal(file_digest(received), file_digest(sent), f"sha256 of {received_name}")

    def large_copy(name):
        """The large file under another name (a hard link: the same bytes, no more disk)."""
        path = os.path.join(sent_root, "large", name)
        if not os.path.exists(path):
            os.link(large, path)
        return path

    @s.step("A sends clipboard text; B shows it in the clipboard dialog")
    def _():
        a.open_page("Transfer")
        a.copy_text(CLIPBOARD_TEXT)
        a.press("Paste")
        a.find("Clipboard text", timeout=30)
        a.check(b.device)
        s.shot(a, "clipboard-chosen")
        a.press("Send clipboard text")
        title = f"Clipboard text from {a.device}"
        # The dialog's text is named by its title and holds the text.
        b.wait_text(title, timeout=30)
        expect_equal(b.value(title), CLIPBOARD_TEXT, "the text in B's dialog")
        s.shot(b, "clipboard-dialog")
        b.press("Close")
        b.wait_gone(title)

    @s.step(f"a {LARGE_FILE_BYTES >> 20} MiB file: B pauses it from its card, A reads it "
            "paused by the other device; B resumes; it completes identical")
    def _():
        make_file(large, LARGE_FILE_BYTES)
        path = large_copy("pause.bin")
        send_file(path)
        both_moving()
        wait_until(lambda: (progress_percent(b) or 0) >= 5, 60, "B's progress to pass 5 %")
        b.press("Pause transfer")
        both(lambda: wait_top_card(a, SEND_TITLES, {"Sending paused"}, 30),
             lambda: wait_top_card(b, RECEIVE_TITLES, {"Transfer paused"}, 30))
        a.wait_text("Paused by the other device", role="label")
        b.wait_text("Paused by you", role="label")
        # B asks to stop it and thinks again: the confirmation is a dialog named by its
        # question, the keyboard stays in it, and "Continue transfer" keeps the transfer.
        b.press("Stop transfer")
        b.wait_text("Stop transfer?", role="dialog")
        with b.within("dialog"):
            b.find("Continue transfer", role="push button")
            s.shot(b, "stop-confirmation")
            for _ in range(4):
                b.key("Tab")
                focused = b.focused()
                expect(focused["name"] in ("Continue transfer", "Stop transfer"),
                       f"Tab left the stop confirmation for {focused}")
            b.press("Continue transfer")
        b.wait_gone("Stop transfer?", role="dialog")
        # Bytes already on the way when the pause was asked for are still
        # written and counted; once they are in, nothing moves.
        held = settled(lambda: progress_percent(b), 20, "B's progress to settle after the pause")
        both(lambda: s.shot(a, "paused"), lambda: s.shot(b, "paused"))
        time.sleep(2)
        expect_equal(progress_percent(b), held, "B's progress while paused")
        b.press("Continue transfer")
        both_moving()
        both_completed(300)
        same_file(path, "pause.bin")

    outage = {}

    @s.step("the link goes down for 5 s in the middle of a large file: the transfer goes on "
            "from where it was, without sending the finished bytes again; the file is identical")
    def _():
        path = large_copy("outage.bin")
        sent_before = link_tx_bytes(bed.link)
        send_file(path)
        both_moving()
        wait_until(lambda: (progress_percent(b) or 0) >= 30, 120, "B's progress to pass 30 %")
        set_link(bed.link, up=False)
        down_at = time.monotonic()

        def link_back():
            set_link(bed.link, up=True)
            bed.shape()

        # The link comes back after OUTAGE_SECONDS whatever the watchers are doing.
        back = threading.Timer(OUTAGE_SECONDS, link_back)
        back.start()
        try:
            # What each card reads from the outage until it reads paused (a lost link is judged
            # within 3.5 s; a card follows its core within a second or so, and stays paused
            # until the devices reconnect, after the link is back). Each window is shot as its
            # card first reads paused, else at the end.
            def watch(host, titles):
                seen = []
                reasons = []
                while time.monotonic() < down_at + OUTAGE_SECONDS + 2.0:
                    labels = host.texts(role="label", where=True)
                    shown = [item for item in labels if item["text"] in titles]
                    title = min(shown, key=lambda item: item["y"])["text"] if shown else None
                    if title not in seen:
                        seen.append(title)
                        if titles.get(title) == "paused":
                            outage[f"{host.label}-after"] = time.monotonic() - down_at
                            s.shot(host, "link-down")
                    for reason in PAUSE_REASONS:
                        if reason not in reasons and any(item["text"] == reason
                                                         for item in labels):
                            reasons.append(reason)
                    if f"{host.label}-after" in outage and reasons:
                        break
                    time.sleep(0.2)
                outage[host.label] = seen
                outage[f"{host.label}-reason"] = reasons
                if f"{host.label}-after" not in outage:
                    s.shot(host, "link-down")

            both(lambda: watch(a, SEND_TITLES), lambda: watch(b, RECEIVE_TITLES))
        finally:
            back.join()
        both_completed(300)
        same_file(path, "outage.bin")
        carried = link_tx_bytes(bed.link) - sent_before
        print(f"  the link carried {carried / 2**20:.1f} MiB for the "
              f"{LARGE_FILE_BYTES / 2**20:.0f} MiB file", flush=True)
        expect(carried < LARGE_FILE_BYTES * 1.15,
               f"{carried} bytes crossed the link for {LARGE_FILE_BYTES}: bytes sent again")

    @s.step("both cards showed the interruption")
    def _():
        # A lost link pauses the transfer on both sides, by nobody: the cards read plain "Paused".
        for host in (a, b):
            after = outage.get(f"{host.label}-after")
            if after is not None:
                print(f"  {host.label}'s card read paused {after:.1f} s after the link went down",
                      flush=True)
        expect("Sending paused" in outage.get("a", []) and "Transfer paused" in outage.get("b", []),
               f"A's card read {outage.get('a')}, B's {outage.get('b')} while the link was down")
        for host in (a, b):
            expect("Paused" in outage.get(f"{host.label}-reason", []),
                   f"{host.label}'s card gave the pause as {outage.get(f'{host.label}-reason')}")

    @s.step("the link goes down for 2 s in the middle of a large file: neither card reads "
            "paused, and the file is identical")
    def _():
        path = large_copy("blip.bin")
        send_file(path)
        both_moving()
        wait_until(lambda: (progress_percent(b) or 0) >= 30, 120, "B's progress to pass 30 %")
        set_link(bed.link, up=False)
        down_at = time.monotonic()

        def link_back():
            set_link(bed.link, up=True)
            bed.shape()

        back = threading.Timer(BLIP_SECONDS, link_back)
        back.start()
        seen = {}
        try:
            # A short outage is no lost link: the cards keep reading that the file moves,
            # through the outage and the seconds after it that a lost link would take.
            def watch(host, titles):
                read = []
                while time.monotonic() < down_at + BLIP_SECONDS + 4.0:
                    labels = host.texts(role="label", where=True)
                    shown = [item for item in labels if item["text"] in titles]
                    title = min(shown, key=lambda item: item["y"])["text"] if shown else None
                    if title not in read:
                        read.append(title)
                    time.sleep(0.2)
                seen[host.label] = read

            both(lambda: watch(a, SEND_TITLES), lambda: watch(b, RECEIVE_TITLES))
        finally:
            back.join()
        for host, titles in ((a, SEND_TITLES), (b, RECEIVE_TITLES)):
            expect(all(titles.get(title) != "paused" for title in seen.get(host.label, [])),
                   f"{host.label}'s card read {seen.get(host.label)} around a "
                   f"{BLIP_SECONDS} s outage")
        both_completed(300)
        same_file(path, "blip.bin")

    @s.step("B's received files location fills up in the middle: both cards say so, no "
            "partial file under the final name; a small file then arrives")
    def _():
        # A small disk of B's own at its received files location (only B's programs see it).
        b.run("mount", "-t", "tmpfs", "-o", f"size={FULL_DISK_BYTES >> 20}m", "plimo-e2e-full",
              received_root)
        try:
            # Two files: the receiver reserves a file's space as the file begins, so the disk
            # fills up between them.
            path = os.path.join(sent_root, "full", "batch")
            parts = [os.path.join(path, f"part-{n}.bin") for n in (1, 2)]
            for part in parts:
                make_file(part, FILLING_FILE_BYTES // 2)
            # Another program takes the rest of the space once the folder has begun to arrive.
            filler = subprocess.Popen(
                [b.enter, "sh", "-c", 'while [ -z "$(ls -A "$1")" ]; do sleep 0.02; done; '
                 'dd if=/dev/zero of="$1/filler" bs=1M 2>/dev/null; true', "sh", received_root])
            try:
                send_file(path, folder=True)
                filler.wait(60)
            finally:
                if filler.poll() is None:
                    filler.kill()
            a_says = wait_top_card(a, SEND_TITLES, {PEER_DISK_FULL, "Send failed",
                                                    "Failed to read file", "File not found",
                                                    "File was modified"}, 60)
            b_says = wait_top_card(b, RECEIVE_TITLES, {DISK_FULL, NOT_WRITABLE,
                                                       "No write permission",
                                                       "File is corrupted"}, 60)
            print(f"  A's card reads {a_says!r}, B's card {b_says!r}", flush=True)
            # Both name the full disk.
            expect_equal(a_says, PEER_DISK_FULL, "A's card")
            expect_equal(b_says, DISK_FULL, "B's card")
            both(lambda: s.shot(a, "disk-full"), lambda: s.shot(b, "disk-full"))
            for part in parts:
                arrived = digest_in_host(b, os.path.join(received_root, "batch",
                                                         os.path.basename(part)))
                expect(arrived in (None, file_digest(part)),
                       f"a partial {os.path.basename(part)} under its final name")
            b.run("rm", "-f", os.path.join(received_root, "filler"))
            send_file(os.path.join(sent_root, "single", "one.txt"))
            both_completed(60)
            expect_equal(digest_in_host(b, os.path.join(received_root, "one.txt")),
                         file_digest(os.path.join(sent_root, "single", "one.txt")),
                         "sha256 of one.txt")
        finally:
            b.run("umount", received_root)

    ended_badly.steps(s, a, b, bed, types.SimpleNamespace(
        sent_root=sent_root, received_root=received_root, send_file=send_file,
        both_moving=both_moving, both_completed=both_completed, same_file=same_file,
        large_copy=large_copy, make_file=make_file, both=both, wait_until=wait_until,
        wait_top_card=wait_top_card, top_card_title=top_card_title,
        progress_percent=progress_percent, SEND_TITLES=SEND_TITLES,
        RECEIVE_TITLES=RECEIVE_TITLES))

    crash = {}

    @s.step("B's program is killed in the middle and started again: no file under its final "
            "name unless complete")
    def _():
        path = large_copy("crash.bin")
        send_file(path)
        both_moving()
        wait_until(lambda: (progress_percent(b) or 0) >= 20, 120, "B's progress to pass 20 %")
        bed.kill_b()
        wait_top_card(a, SEND_TITLES, {"Sending paused"}, 30)
        s.shot(a, "receiver-gone")
        final = os.path.join(received_root, "crash.bin")
        expect(not os.path.exists(final) or file_digest(final) == file_digest(path),
               "an incomplete crash.bin under its final name")
        bed.start_b()
        expect_equal(b.wait_window(timeout=90), WINDOW_TITLE, "B's window title after restart")
        b.find(a.device, role="radio button", timeout=30)
        b.open_page("Received")
        crash["b"] = wait_top_card(b, RECEIVE_TITLES, set(RECEIVE_TITLES), 30)
        expect(not os.path.exists(final) or file_digest(final) == file_digest(path),
               "an incomplete crash.bin under its final name after the restart")

    @s.step("after the restart B's record and A's record agree")
    def _():
        ends = {"Sent", "Received", "Canceled", "Send failed", "No write permission",
                "File is corrupted", "Failed to read file"}
        # Either both end the same way, or the transfer goes on (one of them still moving).
        deadline = time.monotonic() + RESTART_SETTLE_SECONDS
        while True:
            a_now = top_card_title(a, SEND_TITLES)
            b_now = top_card_title(b, RECEIVE_TITLES)
            settled = a_now in ends and b_now in ends
            if settled or time.monotonic() >= deadline:
                break
            time.sleep(0.5)
        crash["b"] = b_now
        both(lambda: s.shot(a, "after-restart"), lambda: s.shot(b, "after-restart"))
        final = os.path.join(received_root, "crash.bin")
        if b_now == "Received":
            same_file(os.path.join(sent_root, "large", "crash.bin"), "crash.bin")
        else:
            expect(not os.path.exists(final), "crash.bin under its final name, not received")
        if SEND_TITLES.get(a_now) != RECEIVE_TITLES.get(b_now):
            raise StepWaits("transfers that outlive a restart of the receiving program: "
                            f"A's card reads {a_now!r}, B's {b_now!r}")

    @s.step("after B's restart A sends again and B receives it")
    def _():
        path = os.path.join(sent_root, "again", "again.txt")
        make_file(path, 5000)
        send_file(path)
        # B's newest card is this one; A's is this one unless the earlier transfer is still
        # waiting for B (a paused card stays on top of the list until it ends).
        both(lambda: wait_top_card(a, SEND_TITLES, {"Sent"}, 60),
             lambda: wait_top_card(b, RECEIVE_TITLES, {"Received"}, 60))
        same_file(path, "again.txt")
        # Only this file went: the interrupted one is still not under its final name unless
        # it was received whole.
        final = os.path.join(received_root, "crash.bin")
        expect(not os.path.exists(final) or
               file_digest(final) == file_digest(os.path.join(sent_root, "large", "crash.bin")),
               "an incomplete crash.bin under its final name")
        if RECEIVE_TITLES.get(crash.get("b")) in ("failed", "canceled"):
            expect(not os.path.exists(final),
                   f"crash.bin arrived although B's record reads {crash['b']!r}")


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
# The large file of the pause and the faults: about 20 s on the 100 Mbit/s link, enough to
# pause, cut the link or kill a program in the middle. (1 GiB takes minutes in the
# sanitizer build; scripts/bench moves 1 GiB with the release build.)
LARGE_FILE_BYTES = 256 << 20
OUTAGE_SECONDS = 5
# An outage shorter than the time a lost link is judged in.
BLIP_SECONDS = 2
# How long both records may take to agree after the receiving program is back.
RESTART_SETTLE_SECONDS = 30
# B's received files location while it fills up, and the folder that does not fit once another
# program has taken the rest: room enough to be accepted (the receiver keeps 16 MiB free beyond
# a transfer's size).
FULL_DISK_BYTES = 96 << 20
FILLING_FILE_BYTES = 48 << 20
CLIPBOARD_TEXT = "Plimo clipboard check: the meeting moved to 14:30 (room 2)."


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
    locked = os.path.join(root, LOCKED_PARENT, LOCKED)
    make_file(os.path.join(locked, "readme.txt"), 100)
    make_file(os.path.join(locked, UNREADABLE), 100)
    os.chmod(os.path.join(locked, UNREADABLE), 0)


def alive(pid):
    """True while the process runs (a killed child its parent has not reaped yet is not)."""
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Bed:
    """What the scenario does to the test bed itself: the link and the programs."""

    def __init__(self, options, hosts):
        self.link = tuple(options.link.split(":"))
        self.program = options.program
        self.log_dir = options.log_dir
        self.hosts = {host.label: host for host in hosts}
        # The programs this bed started, by side.
        self.programs = {}

    def shape(self):
        """The link back at 100 Mbit/s (a link that went down keeps its queue settings, but
        make sure)."""
        ns, iface = self.link
        subprocess.run(["tc", "-n", ns, "qdisc", "replace", "dev", iface, "root", "tbf", "rate",
                        "100mbit", "burst", "256kb", "latency", "50ms"], check=False)

    def _pid_file(self, side="b"):
        return os.path.join(self.log_dir, f"plimo-{side}.pid")

    def signal(self, side, number):
        """Sends a signal to one side's program (SIGSTOP stalls it, SIGCONT lets it go on)."""
        with open(os.path.join(self.log_dir, f"plimo-{side}.pid")) as file:
            os.kill(int(file.read()), number)

    def kill(self, side):
        with open(self._pid_file(side)) as file:
            pid = int(file.read())
        os.kill(pid, signal.SIGKILL)
        deadline = time.monotonic() + 10
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)

    def start(self, side, language_env=()):
        """Starts one side's program as the bed does; `language_env`: env's arguments that set
        its language (the host starts programs in English)."""
        # A runs without root's right to read every file, as a person does.
        rights = (["setpriv", "--bounding-set=-dac_override,-dac_read_search"]
                  if side == "a" else [])
        with open(os.path.join(self.log_dir, f"plimo-{side}.log"), "ab") as log:
            program = subprocess.Popen(
                [self.hosts[side].enter, "env", *language_env, "QT_QPA_PLATFORM=xcb",
                 "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", *rights, self.program],
                stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                start_new_session=True)
        with open(self._pid_file(side), "w") as file:
            file.write(f"{program.pid}\n")
        self.programs[side] = program

    def close(self, side):
        """Closes one side's window as a person does; returns once the program has left, with
        its exit status (None for a program the bed's script started)."""
        self.hosts[side].close_window(WINDOW_TITLE)
        program = self.programs.get(side)
        if program is not None:
            try:
                return program.wait(timeout=60)
            except subprocess.TimeoutExpired:
                raise StepFailed(f"{side.upper()}'s program did not leave once its window "
                                 "closed") from None
        with open(self._pid_file(side)) as file:
            pid = int(file.read())
        wait_until(lambda: not alive(pid), 60, f"{side.upper()}'s program to leave")
        return None

    def kill_b(self):
        self.kill("b")

    def start_b(self, language_env=()):
        self.start("b", language_env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shots", required=True)
    parser.add_argument("--host", action="append", required=True,
                        help="LABEL=ENTER:HOME:DEVICE")
    parser.add_argument("--link", required=True, help="NAMESPACE:INTERFACE of A's end")
    parser.add_argument("--program", required=True, help="the Plimo program (to restart B)")
    parser.add_argument("--log-dir", required=True,
                        help="where plimo-SIDE.log and plimo-SIDE.pid are")
    options = parser.parse_args()
    hosts = hosts_from(options.host)
    s = Scenario(hosts, options.shots)
    bed = Bed(options, hosts)
    try:
        run(s, *hosts, bed)
    finally:
        for host in hosts:
            host.close()
    counts = s.counts
    print(f"scenario: {counts['PASS']} passed, {counts['FAIL']} failed, {counts['SKIP']} skipped")
    return 1 if counts["FAIL"] else 0


if __name__ == "__main__":
    sys.exit(main())
