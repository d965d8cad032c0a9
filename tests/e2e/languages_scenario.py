"""Both windows in another language while transfers end badly, driven as a person would.

Run by `PLIMO_E2E_ONLY=languages scripts/e2e` (not part of the usual run): for German and then
Japanese both programs are started as a desktop in that language starts them, and A's sends to B
are refused, stopped from either card in the middle, lose a source file, lose the link for a
while, and lose B's window in the middle. The steps name controls and texts in English; the
driver shows and reads them through the program's text tables (driver/catalogue.py). After each
step both windows are saved (<shots>/<table>/NN-step-host.png), both cards and B's disk must tell
the same story, and English left on screen where the table has a translation fails the run.
"""

import argparse
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver"))

import desktop_scenario as desk  # noqa: E402
import keyboard_steps  # noqa: E402
from catalogue import Catalogue  # noqa: E402
from plimo_e2e import (Scenario, StepFailed, expect, expect_equal, file_digest,  # noqa: E402
                       hosts_from)

LANGUAGES = [("de", desk.LANGUAGES[0]["env"]), ("ja", desk.LANGUAGES[1]["env"])]
MEDIUM_FILE_BYTES = 64 << 20
LONG_FILE_BYTES = 192 << 20
OUTAGE_SECONDS = 5
STOP_QUESTION = "Stop the current transfer? This cannot be undone."
PARTIAL_SUFFIX = ".plimo-part"


def run(s, a, b, bed, table, language_env):
    catalogue = Catalogue(table)
    for host in (a, b):
        host.catalogue = catalogue
        host.english_seen.clear()
    sent_root = os.path.join(a.home, "outgoing", table)
    received_root = os.path.join(b.home, "Downloads")
    title = catalogue.shown(desk.WINDOW_TITLE)

    def final_path(name):
        return os.path.join(received_root, name)

    def no_partial_files():
        def none_left():
            return not [name for _, _, files in os.walk(received_root) for name in files
                        if name.endswith(PARTIAL_SUFFIX)]

        desk.wait_until(none_left, 10, "no partial file in B's received files location")

    def offer(paths):
        """A chooses `paths` (files, one chooser round each) and sends them to B."""
        a.open_page("Transfer")
        for path in paths:
            a.press("Add files")
            a.choose_path(path)
            a.find(os.path.basename(path), role="push button", timeout=30)
        a.check(b.device)
        a.press("Send")
        a.wait_gone(os.path.basename(paths[-1]), role="push button", timeout=60)
        a.open_page("Sent")
        b.open_page("Received")
        b.wait_text("New transfer request", role="dialog", timeout=30)

    def accept():
        with b.within("dialog"):
            b.press("Accept")
        b.wait_gone("New transfer request", role="dialog")

    def moving_past(percent):
        desk.both(lambda: desk.wait_top_card(a, desk.SEND_TITLES, {"Sending"}, 30),
                  lambda: desk.wait_top_card(b, desk.RECEIVE_TITLES, {"Receiving"}, 30))
        return desk.wait_until(lambda: (desk.progress_percent(b) or 0) >= percent and
                               desk.progress_percent(b), 120, f"B's progress to pass {percent} %")

    def both_read(send_title, receive_title, timeout=60):
        says = {}
        desk.both(lambda: says.update(a=desk.wait_top_card(a, desk.SEND_TITLES, {send_title},
                                                           timeout)),
                  lambda: says.update(b=desk.wait_top_card(b, desk.RECEIVE_TITLES,
                                                           {receive_title}, timeout)))

    def stop_from_card(host):
        host.press("Stop transfer")
        host.wait_text("Stop transfer?", role="dialog")
        with host.within("dialog"):
            host.wait_text(STOP_QUESTION)
            s.shot(host, "stop-question")
            host.press("Stop transfer")
        host.wait_gone("Stop transfer?", role="dialog")

    def medium(name):
        path = os.path.join(sent_root, name)
        if not os.path.exists(path):
            desk.make_file(path, MEDIUM_FILE_BYTES)
        return path

    @s.step(f"both programs started in {table}: the windows show and list each other")
    def _():
        for side in ("a", "b"):
            bed.start(side, language_env)
        for host, other in ((a, b), (b, a)):
            expect_equal(host.wait_window(timeout=90), desk.WINDOW_TITLE,
                         f"{host.label}'s window title")
            host.find(other.device, role="radio button", timeout=30)
            # Known from the run before, the other is listed at once; Send waits for it online.
            host.wait_text("online", role="label", timeout=30)
        desk.make_file(os.path.join(sent_root, f"refused-{table}.txt"), 3000)

    @s.step("B refuses a file: both cards read canceled and nothing reaches B's disk")
    def _():
        offer([os.path.join(sent_root, f"refused-{table}.txt")])
        with b.within("dialog"):
            b.wait_text(a.device, role="label")
            s.shot(b, "prompt")
            b.press("Reject")
        b.wait_gone("New transfer request", role="dialog")
        both_read("Canceled", "Canceled")
        expect(not os.path.exists(final_path(f"refused-{table}.txt")), "the file on B's disk")

    for stopper in ("a", "b"):
        @s.step(f"{stopper.upper()} stops a file from its card in the middle: both cards read "
                "canceled, nothing of it is left on B's disk")
        def _(stopper=stopper):
            name = f"stopped-by-{stopper}-{table}.bin"
            offer([medium(name)])
            accept()
            moving_past(10)
            stop_from_card(a if stopper == "a" else b)
            both_read("Canceled", "Canceled")
            expect(not os.path.exists(final_path(name)), f"{name} under its final name")
            no_partial_files()

    def send_by_keys():
        # Long enough (about 16 s) for the keys, the clicks and the question on the way.
        name = f"stopped-by-keys-{table}.bin"
        path = os.path.join(sent_root, name)
        if not os.path.exists(path):
            desk.make_file(path, LONG_FILE_BYTES)
        offer([path])
        accept()
        return name

    def stopped_by_keys(name):
        both_read("Canceled", "Canceled")
        expect(not os.path.exists(final_path(name)), f"{name} under its final name")
        no_partial_files()

    keyboard_steps.stop_by_keys(s, a, b, send_by_keys, moving_past, stopped_by_keys)

    @s.step("a source file is deleted while A sends it: A's card reads 'File not found', B's "
            "'File is corrupted'; the file sent before it is whole on B's disk or absent")
    def _():
        lead = os.path.join(sent_root, "deleted", f"lead-{table}.bin")
        tail = os.path.join(sent_root, "deleted", f"tail-{table}.bin")
        desk.make_file(lead, 48 << 20)
        desk.make_file(tail, 1 << 20)
        lead_digest = file_digest(lead)
        offer([lead, tail])
        accept()
        moving_past(5)
        os.remove(tail)
        both_read("File not found", "File is corrupted")
        expect(not os.path.exists(final_path(os.path.basename(tail))), "a deleted file arrived")
        received = final_path(os.path.basename(lead))
        expect(not os.path.exists(received) or file_digest(received) == lead_digest,
               "a partial file sent before the deleted one")
        no_partial_files()

    @s.step(f"the link goes down for {OUTAGE_SECONDS} s in the middle of a file: both cards read "
            "paused, then the file arrives whole")
    def _():
        path = medium(f"outage-{table}.bin")
        offer([path])
        accept()
        moving_past(20)
        desk.set_link(bed.link, up=False)

        def link_back():
            desk.set_link(bed.link, up=True)
            bed.shape()

        back = threading.Timer(OUTAGE_SECONDS, link_back)
        back.start()
        try:
            desk.both(lambda: desk.wait_top_card(a, desk.SEND_TITLES, {"Sending paused"},
                                                 OUTAGE_SECONDS),
                      lambda: desk.wait_top_card(b, desk.RECEIVE_TITLES, {"Transfer paused"},
                                                 OUTAGE_SECONDS))
            desk.both(lambda: s.shot(a, "link-down"), lambda: s.shot(b, "link-down"))
        finally:
            back.join()
        both_read("Sent", "Received", 120)
        expect_equal(file_digest(final_path(os.path.basename(path))), file_digest(path),
                     "sha256 of the file")

    @s.step("B's window is closed in the middle of a file: A's card reads paused; B started "
            "again reads at least the part it had, and the file arrives whole")
    def _():
        path = medium(f"receiver-closed-{table}.bin")
        offer([path])
        accept()
        had = moving_past(10)
        try:
            b.close_window(title)
            program = bed.programs.get("b")
            expect(program is not None and program.wait(timeout=60) == 0,
                   "B's program left with a status other than 0")
            desk.wait_top_card(a, desk.SEND_TITLES, {"Sending paused"}, 30)
            s.shot(a, "receiver-closed")
            expect(not os.path.exists(final_path(os.path.basename(path))),
                   "the file under its final name while B is closed")
        finally:
            bed.start("b", language_env)
        b.wait_window(timeout=90)
        b.open_page("Received")
        now = desk.wait_top_card(b, desk.RECEIVE_TITLES,
                                 {"Transfer paused", "Receiving", "Received"}, 30)
        shown = desk.progress_percent(b)
        s.shot(b, "receiver-back")
        if now != "Received":
            expect(shown is not None and shown >= had,
                   f"B's card reads {now!r} at {shown} % after its restart, {had} % before")
        both_read("Sent", "Received", 120)
        expect_equal(file_digest(final_path(os.path.basename(path))), file_digest(path),
                     "sha256 of the file")
        no_partial_files()

    keyboard_steps.steps(s, a, b, table)
    keyboard_steps.dialogs_by_keys(s, a, table)

    @s.step(f"no English left on either window in {table}")
    def _():
        for host in (a, b):
            # The whole tree once more: what the steps did not read is on screen too.
            host.texts()
        left = {host.label: sorted(host.english_seen) for host in (a, b) if host.english_seen}
        expect(not left, f"English texts on screen: {left}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shots", required=True)
    parser.add_argument("--host", action="append", required=True,
                        help="LABEL=ENTER:HOME:DEVICE")
    parser.add_argument("--link", required=True, help="NAMESPACE:INTERFACE of A's end")
    parser.add_argument("--program", required=True)
    parser.add_argument("--log-dir", required=True)
    parser.add_argument("--only", help="one table (de, ja)")
    options = parser.parse_args()
    hosts = hosts_from(options.host)
    bed = desk.Bed(options, hosts)
    counts = {"PASS": 0, "FAIL": 0, "SKIP": 0}
    try:
        for table, language_env in LANGUAGES:
            if options.only and table != options.only:
                continue
            s = Scenario(hosts, os.path.join(options.shots, table))
            run(s, *hosts, bed, table, language_env)
            for verdict, count in s.counts.items():
                counts[verdict] += count
            for side in ("a", "b"):
                try:
                    bed.kill(side)
                except (OSError, StepFailed):
                    pass
    finally:
        for host in hosts:
            host.close()
    print(f"scenario: {counts['PASS']} passed, {counts['FAIL']} failed, {counts['SKIP']} skipped")
    return 1 if counts["FAIL"] else 0


if __name__ == "__main__":
    sys.exit(main())
