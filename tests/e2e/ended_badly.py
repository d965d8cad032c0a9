"""Transfers that end badly in the two windows: a send withdrawn while the receiver is asked, a
stop from either card in the middle of the data, a source file deleted or cut short while it is
sent, the destination folder removed as files arrive, one program stalled (SIGSTOP) for longer
than a lost link is judged in, the sending program killed and the receiving one closed, each
started again. After each, both cards, B's record of each file (its detail page) and B's disk
must tell the same story: a file is under its final name only when it is whole, no partial file
is left behind, and nothing reads completed that is not."""

import os
import shutil
import signal
import time

from plimo_e2e import StepFailed, expect, expect_equal, file_digest

CANCELED = ("Canceled", "Transfer canceled")
# What a failed receive reads for a source that vanished or changed (the receiving side has no
# text of its own for these reasons).
RECEIVE_SOURCE_FAILED = "File is corrupted"
# The stop confirmation's question on a moving card and on a paused one.
STOP_QUESTION = "Stop the current transfer? This cannot be undone."
STOP_PAUSED_QUESTION = ("Stop the current transfer? Transferred progress will be lost and this "
                        "cannot be undone.")
# The detail page's notice over an incomplete receive.
CANCELED_NOTICE = "Receiving was canceled. Some items were not received."
FAILED_NOTICE = "Receiving failed. Some items were not received."
PARTIAL_SUFFIX = ".plimo-part"
# The cards' texts for a write error on the receiving side: A's, B's.
WRITE_FAILED = ("Send failed", "Directory is not writable. Choose another location.")
# Longer than a silent link takes to be given up (3 s of silence, then a fresh connection that
# does not get through).
STALL_SECONDS = 9
# A file that lasts about 6 s on the shaped link: long enough to stall a program in the middle.
MEDIUM_FILE_BYTES = 64 << 20
# How long the store may take to clear a transfer's partial files once its record has ended.
CLEANUP_SECONDS = 10


def steps(s, a, b, bed, kit):
    """The steps; `kit` holds the scenario's helpers (send_file, both_moving, ...)."""
    received_root = kit.received_root
    sent_root = kit.sent_root

    def medium_copy(name):
        """A file of MEDIUM_FILE_BYTES under its own name (hard links of one file)."""
        shared = os.path.join(sent_root, "medium", "medium.bin")
        if not os.path.exists(shared):
            kit.make_file(shared, MEDIUM_FILE_BYTES)
        path = os.path.join(sent_root, "medium", name)
        if not os.path.exists(path):
            os.link(shared, path)
        return path

    def send_medium_past(name, percent):
        """A sends a medium file; returns its path and B's percentage once it passed
        `percent`."""
        path = medium_copy(name)
        kit.send_file(path)
        kit.both_moving()
        shown = kit.wait_until(lambda: (kit.progress_percent(b) or 0) >= percent and
                               kit.progress_percent(b), 120, f"B's progress to pass {percent} %")
        return path, shown

    def final_path(*names):
        return os.path.join(received_root, *names)

    def partial_files():
        found = []
        for folder, _, files in os.walk(received_root):
            found += [os.path.relpath(os.path.join(folder, name), received_root)
                      for name in files if name.endswith(PARTIAL_SUFFIX)]
        return sorted(found)

    def no_partial_files():
        """Waits for the store to clear the ended transfer's partial files."""
        deadline = time.monotonic() + CLEANUP_SECONDS
        while partial_files() and time.monotonic() < deadline:
            time.sleep(0.2)
        expect_equal(partial_files(), [], "partial files left in B's received files location")

    def ends(titles):
        return {title for title, kind in titles.items()
                if kind in ("completed", "canceled", "failed")}

    def both_read(send_title, receive_title, timeout=60):
        """Waits until both newest cards read an end; they must read these."""
        says = {}
        kit.both(lambda: says.update(a=kit.wait_top_card(a, kit.SEND_TITLES,
                                                         ends(kit.SEND_TITLES), timeout)),
                 lambda: says.update(b=kit.wait_top_card(b, kit.RECEIVE_TITLES,
                                                         ends(kit.RECEIVE_TITLES), timeout)))
        print(f"  A's card reads {says['a']!r}, B's card {says['b']!r}", flush=True)
        expect_equal((says["a"], says["b"]), (send_title, receive_title), "the cards' titles")

    def stop_from_card(host, question=STOP_QUESTION):
        """Stop on the newest card, then the confirmation's Stop transfer."""
        host.press("Stop transfer")
        host.wait_text("Stop transfer?", role="dialog")
        with host.within("dialog"):
            host.wait_text(question)
            host.press("Stop transfer")
        host.wait_gone("Stop transfer?", role="dialog")

    def whole_or_absent(sent, received):
        """The received file is the sent one, or not there at all; True when it is there."""
        if not os.path.exists(received):
            return False
        expect_equal(file_digest(received), sent, f"sha256 of {os.path.basename(received)}")
        return True

    def details_against_disk(host, item, notice, on_disk, folder=None):
        """B's detail page of the newest received transfer, opened from the card's row of
        `item`: the notice reads `notice`, and each file (of `folder` when given, opened) is
        marked "Received" exactly when it is whole on disk (`on_disk`: file name -> bool)."""
        host.press(f"Open file {item}")
        host.wait_text("Transfer details")
        host.wait_text(notice)
        if folder:
            host.press(folder, role="push button")
        states = {}

        def read():
            rows = [row for row in host.texts(role="push button", where=True)
                    if row["name"] in on_disk]
            badges = [badge for badge in host.texts(role="label", where=True)
                      if badge["name"] in ("Received", "Not received")]
            states.clear()
            for row in rows:
                # A badge lies on its row, below the row's top edge.
                on_row = [badge for badge in badges if 0 <= badge["y"] - row["y"] < 34]
                if on_row:
                    states[row["name"]] = on_row[0]["name"]
            return len(states) == len(on_disk)

        try:
            kit.wait_until(read, 20, f"the rows of {sorted(on_disk)} with their states")
        except StepFailed as error:
            raise StepFailed(f"{error}; read {states}") from None
        s.shot(host, "details")
        expect_equal(states, {name: "Received" if whole else "Not received"
                              for name, whole in on_disk.items()},
                     f"{host.label}'s details against its disk")
        host.press("Back")
        host.wait_gone("Transfer details")

    @s.step("A withdraws a send while B is still asked: B's prompt goes, both cards read "
            "canceled, and nothing of it reaches B's disk")
    def _():
        path = os.path.join(sent_root, "withdrawn", "withdrawn.bin")
        kit.make_file(path, 1 << 20)
        kit.send_file(path, accept=False)
        kit.wait_top_card(a, kit.SEND_TITLES, {"Waiting to send"}, 30)
        # The waiting card's cross asks nothing before it cancels.
        a.press("Cancel", role="push button")
        b.wait_gone("New transfer request", role="dialog", timeout=30)
        both_read(CANCELED[0], CANCELED[0])
        kit.both(lambda: s.shot(a, "withdrawn"), lambda: s.shot(b, "withdrawn"))
        expect(not os.path.exists(final_path("withdrawn.bin")), "withdrawn.bin on B's disk")
        no_partial_files()

    @s.step("A stops a large file from its card in the middle: both cards read canceled, "
            "nothing of it is left on B's disk")
    def _():
        path = kit.large_copy("stopped-by-a.bin")
        kit.send_file(path)
        kit.both_moving()
        kit.wait_until(lambda: (kit.progress_percent(b) or 0) >= 10, 120,
                       "B's progress to pass 10 %")
        stop_from_card(a)
        both_read(CANCELED[0], CANCELED[0])
        for host in (a, b):
            host.wait_text(CANCELED[1], role="label")
        kit.both(lambda: s.shot(a, "stopped-by-a"), lambda: s.shot(b, "stopped-by-a"))
        expect(not os.path.exists(final_path("stopped-by-a.bin")),
               "stopped-by-a.bin under its final name after the stop")
        no_partial_files()
        details_against_disk(b, "stopped-by-a.bin", CANCELED_NOTICE, {"stopped-by-a.bin": False})

    @s.step("A stops a file that B paused, from its paused card: both cards read canceled, "
            "nothing of it is left on B's disk")
    def _():
        name = "stopped-while-paused.bin"
        kit.send_file(kit.large_copy(name))
        kit.both_moving()
        kit.wait_until(lambda: (kit.progress_percent(b) or 0) >= 5, 120,
                       "B's progress to pass 5 %")
        b.press("Pause transfer")
        kit.wait_top_card(a, kit.SEND_TITLES, {"Sending paused"}, 30)
        stop_from_card(a, STOP_PAUSED_QUESTION)
        both_read(CANCELED[0], CANCELED[0])
        expect(not os.path.exists(final_path(name)), f"{name} under its final name")
        no_partial_files()

    @s.step("B stops a folder in the middle: both cards read canceled; its files done before "
            "are whole on disk and read received in B's details, the others are neither")
    def _():
        folder = os.path.join(sent_root, "stopped", "by-b")
        small = [f"small-{n}.bin" for n in (1, 2, 3)]
        for name in small:
            kit.make_file(os.path.join(folder, name), 2 << 20)
        big = os.path.join(folder, "zz-big.bin")
        if not os.path.exists(big):
            os.link(kit.large_copy("stopped-by-b.bin"), big)
        sent = {name: file_digest(os.path.join(folder, name)) for name in small + ["zz-big.bin"]}
        kit.send_file(folder, folder=True)
        kit.both_moving()
        kit.wait_until(lambda: (kit.progress_percent(b) or 0) >= 10, 120,
                       "B's progress to pass 10 %")
        stop_from_card(b)
        both_read(CANCELED[0], CANCELED[0])
        kit.both(lambda: s.shot(a, "stopped-by-b"), lambda: s.shot(b, "stopped-by-b"))
        on_disk = {name: whole_or_absent(digest, final_path("by-b", name))
                   for name, digest in sent.items()}
        print(f"  whole on B's disk: {sorted(name for name in on_disk if on_disk[name])}",
              flush=True)
        expect(not on_disk["zz-big.bin"], "the large file arrived whole before the stop")
        no_partial_files()
        details_against_disk(b, "by-b", CANCELED_NOTICE, on_disk, folder="by-b")

    # A folder whose lead file is sent first and takes a few seconds; the change is made to one
    # of its files while the lead one is on the way.
    def send_lead_and_tail(folder, percent):
        """Sends `folder` of lead.bin and tail.bin, B accepting, until B's progress passes
        `percent`; returns the sha256 of each file."""
        kit.make_file(os.path.join(folder, "lead.bin"), 48 << 20)
        kit.make_file(os.path.join(folder, "tail.bin"), 1 << 20)
        sent = {file: file_digest(os.path.join(folder, file)) for file in ("lead.bin",
                                                                         "tail.bin")}
        kit.send_file(folder, folder=True)
        kit.both_moving()
        kit.wait_until(lambda: (kit.progress_percent(b) or 0) >= percent, 60,
                       f"B's progress to pass {percent} %")
        return sent

    def delete_tail(folder):
        os.remove(os.path.join(folder, "tail.bin"))

    def cut_lead(folder):
        os.truncate(os.path.join(folder, "lead.bin"), 1 << 20)

    def overwrite_lead(folder):
        with open(os.path.join(folder, "lead.bin"), "r+b") as file:
            file.seek(16 << 20)
            file.write(os.urandom(1 << 20))

    for what, change, send_text in (("deleted", delete_tail, "File not found"),
                                    ("cut short", cut_lead, "File was modified"),
                                    ("overwritten", overwrite_lead, "File was modified")):
        @s.step(f"a source file is {what} while A sends it: A's card reads {send_text!r}, "
                f"B's {RECEIVE_SOURCE_FAILED!r}; no file of it under its final name unless whole")
        def _(what=what, change=change, send_text=send_text):
            name = "changed-" + what.replace(" ", "-")
            folder = os.path.join(sent_root, "changed", name)
            sent = send_lead_and_tail(folder, 5)
            change(folder)
            both_read(send_text, RECEIVE_SOURCE_FAILED)
            kit.both(lambda: s.shot(a, name), lambda: s.shot(b, name))
            on_disk = {file: whole_or_absent(digest, final_path(name, file))
                       for file, digest in sent.items()}
            expect(not on_disk["tail.bin"] or what != "deleted", "a deleted file arrived")
            no_partial_files()
            # The folder the transfer made stays only with something in it.
            made = final_path(name)
            expect(not os.path.isdir(made) or os.listdir(made),
                   f"an empty {name} left on B's disk by a transfer that failed")
            details_against_disk(b, name, FAILED_NOTICE, on_disk, folder=name)

    @s.step(f"B's destination folder is removed while a folder arrives: B's card reads "
            f"{WRITE_FAILED[1]!r}, A's {WRITE_FAILED[0]!r}; B's details mark a file received "
            "exactly when it is on B's disk, and a file then arrives")
    def _():
        name = "removed-on-arrival"
        sent = send_lead_and_tail(os.path.join(sent_root, name), 10)
        shutil.rmtree(final_path(name))
        both_read(*WRITE_FAILED)
        kit.both(lambda: s.shot(a, name), lambda: s.shot(b, name))
        on_disk = {file: whole_or_absent(digest, final_path(name, file))
                   for file, digest in sent.items()}
        no_partial_files()
        details_against_disk(b, name, FAILED_NOTICE, on_disk, folder=name)
        after = os.path.join(sent_root, "after-removal", "after-removal.txt")
        kit.make_file(after, 5000)
        kit.send_file(after)
        kit.both_completed(60)
        kit.same_file(after, "after-removal.txt")

    for side in ("a", "b"):
        @s.step(f"{side.upper()}'s program stalls (SIGSTOP) for {STALL_SECONDS} s in the middle "
                "of a file: the other card reads paused, and once it goes on both end in the "
                "truth: completed with the whole file, or neither completed nor under its name")
        def _(side=side):
            stalled, watcher = (a, b) if side == "a" else (b, a)
            titles = kit.SEND_TITLES if watcher is a else kit.RECEIVE_TITLES
            path = medium_copy(f"stalled-{side}.bin")
            kit.send_file(path)
            kit.both_moving()
            kit.wait_until(lambda: (kit.progress_percent(b) or 0) >= 10, 120,
                           "B's progress to pass 10 %")
            seen = []
            bed.signal(side, signal.SIGSTOP)
            stopped_at = time.monotonic()
            try:
                # Only the running side can be read: the stalled one answers nothing.
                while time.monotonic() < stopped_at + STALL_SECONDS:
                    title = kit.top_card_title(watcher, titles)
                    if not seen or seen[-1] != title:
                        seen.append(title)
                    time.sleep(0.3)
                s.shot(watcher, "stalled")
            finally:
                bed.signal(side, signal.SIGCONT)
            print(f"  {watcher.label}'s card read {seen} while {side.upper()} was stopped",
                  flush=True)
            expect(any(titles.get(title) == "paused" for title in seen),
                   f"{watcher.label}'s card read {seen} while the other program was stopped")
            try:
                kit.both_completed(300)
            except StepFailed:
                a_now = kit.top_card_title(a, kit.SEND_TITLES)
                b_now = kit.top_card_title(b, kit.RECEIVE_TITLES)
                expect(not os.path.exists(final_path(os.path.basename(path))),
                       f"{os.path.basename(path)} under its final name although the cards read "
                       f"{a_now!r} and {b_now!r}")
                raise
            kit.same_file(path, os.path.basename(path))

    for stopper, stalled in (("a", "b"), ("b", "a")):
        @s.step(f"{stopper.upper()} stops a file from its card while {stalled.upper()}'s program "
                "is stalled: its card reads canceled, and once the other goes on both read "
                "canceled with nothing of the file left on B's disk")
        def _(stopper=stopper, stalled=stalled):
            host = a if stopper == "a" else b
            titles = kit.SEND_TITLES if host is a else kit.RECEIVE_TITLES
            name = f"stopped-by-{stopper}-while-{stalled}-stalled.bin"
            kit.send_file(kit.large_copy(name))
            kit.both_moving()
            kit.wait_until(lambda: (kit.progress_percent(b) or 0) >= 10, 120,
                           "B's progress to pass 10 %")
            bed.signal(stalled, signal.SIGSTOP)
            try:
                stop_from_card(host)
                # A sender's stop that is not answered stands on its own after a while.
                kit.wait_top_card(host, titles, {"Canceled"}, 30)
                s.shot(host, "stopped-while-stalled")
            finally:
                bed.signal(stalled, signal.SIGCONT)
            # The stalled side finds its link lost as it goes on and learns of the stop on the
            # link that comes back: its card may read paused meanwhile, never moving again.
            woke = b if host is a else a
            woke_titles = kit.RECEIVE_TITLES if woke is b else kit.SEND_TITLES
            seen = []
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                title = kit.top_card_title(woke, woke_titles)
                if not seen or seen[-1] != title:
                    seen.append(title)
                if woke_titles.get(title) in ("canceled", "failed", "completed"):
                    break
            print(f"  {woke.label}'s card read {seen} as it went on", flush=True)
            kinds = [woke_titles.get(title) for title in seen]
            settled_at = next((i for i, kind in enumerate(kinds) if kind != "moving"), len(kinds))
            expect("moving" not in kinds[settled_at:],
                   f"{woke.label}'s card read {seen}: moving again before its end")
            both_read(CANCELED[0], CANCELED[0])
            expect(not os.path.exists(final_path(name)), f"{name} under its final name")
            no_partial_files()

    @s.step("A's program is killed in the middle of a file: B's card reads paused once it finds "
            "the link lost, with nothing under the final name; A started again takes the send "
            "up and both end completed with the whole file")
    def _():
        name = "sender-killed.bin"
        path, _ = send_medium_past(name, 10)
        bed.kill("a")
        try:
            kit.wait_top_card(b, kit.RECEIVE_TITLES, {"Transfer paused"}, 30)
            s.shot(b, "sender-gone")
            expect(not os.path.exists(final_path(name)), f"{name} under its final name while "
                   "its sender is gone")
        finally:
            bed.start("a")
        a.wait_window(timeout=90)
        a.find(b.device, role="radio button", timeout=30)
        a.open_page("Sent")
        try:
            kit.both_completed(300)
        except StepFailed:
            a_now = kit.top_card_title(a, kit.SEND_TITLES)
            b_now = kit.top_card_title(b, kit.RECEIVE_TITLES)
            expect(not os.path.exists(final_path(name)),
                   f"{name} under its final name although the cards read {a_now!r} and "
                   f"{b_now!r}")
            raise
        kit.same_file(path, name)

    @s.step("B's program is closed (its window) in the middle of a file: it leaves cleanly; "
            "started again, its card reads at least the part it had, and the file arrives whole")
    def _():
        name = "receiver-closed.bin"
        path, had = send_medium_past(name, 10)
        try:
            status = bed.close("b")
            expect(status in (0, None), f"B's program left with status {status}")
            kit.wait_top_card(a, kit.SEND_TITLES, {"Sending paused"}, 30)
            expect(not os.path.exists(final_path(name)), f"{name} under its final name while "
                   "its receiver is closed")
        finally:
            bed.start("b")
        b.wait_window(timeout=90)
        b.open_page("Received")
        # Paused until A is back, then moving: either way from what B has on disk.
        title = kit.wait_top_card(b, kit.RECEIVE_TITLES, {"Transfer paused", "Receiving",
                                                          "Received"}, 30)
        shown = kit.progress_percent(b)
        s.shot(b, "receiver-back")
        if title != "Received":
            expect(shown is not None and shown >= had,
                   f"B's card reads {title!r} at {shown} % after its restart, {had} % before")
        kit.both_completed(300)
        kit.same_file(path, name)
        no_partial_files()
