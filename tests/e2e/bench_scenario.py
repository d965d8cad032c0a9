"""How long Plimo takes to move a large file and many small files between two windows.

Run by scripts/bench on the two hosts of tests/e2e/bed.sh, the link at full speed:
  bench_scenario.py --host a=ENTER:HOME:DEVICE --host b=... --large FILE --small FOLDER
For each, A chooses it on the send page, picks B and presses Send; B accepts the prompt as
soon as it shows. The time runs from the press of Send until both record pages show the
transfer completed ("Sent" on A, "Received" on B). Prints one line per run:
  app_send_seconds large: X
  app_send_seconds small: X
"""

import argparse
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_scenario import RECEIVE_TITLES, SEND_TITLES, top_card_title  # noqa: E402
from plimo_e2e import StepFailed, hosts_from  # noqa: E402

POLL_SECONDS = 0.02
# Cards reading "Sent" on A's record page so far (A shows its send page until it has sent).
bench_sent_cards = [0]


def cards_reading(host, title):
    return sum(1 for item in host.texts(role="label") if item["text"] == title)


def completed_at(host, title, before, timeout):
    """Waits until one more card than `before` reads `title`; the time the page was seen so."""
    try:
        # Each look at the tree stops at the card it waits for.
        return host.wait_count(title, before + 1, role="label", timeout=timeout,
                               interval=POLL_SECONDS)
    except StepFailed as error:
        raise StepFailed(f"{error} (newest card: "
                         f"{top_card_title(host, RECEIVE_TITLES | SEND_TITLES)!r})") from None


def accept_at_once(b, device, timeout):
    # The prompt's Accept beside the sender's name, found and pressed in one look at the tree.
    with b.within("dialog"):
        b.press_when("Accept", [device], timeout=timeout)


def timed_send(a, b, path, folder, timeout):
    a.open_page("Transfer")
    a.press("Add folder" if folder else "Add files")
    if folder:
        a.choose_folder(path)
    else:
        a.choose_path(path)
    a.find(os.path.basename(path), role="push button", timeout=120)
    a.check(b.device)
    a.find("Send", role="push button")
    # The record pages before: A's is shown after pressing Send, B's is open.
    sent_before = bench_sent_cards[0]
    received_before = cards_reading(b, "Received")
    results = {}

    def receiver():
        try:
            accept_at_once(b, a.device, 60)
            results["b"] = completed_at(b, "Received", received_before, timeout)
        except StepFailed as error:
            results["error"] = error

    watcher = threading.Thread(target=receiver)
    watcher.start()
    started = a.press("Send")["at"]
    # The page lets the chosen items go once the send is handed over; leaving it before would
    # keep them chosen for the next send.
    a.wait_gone(os.path.basename(path), role="push button", timeout=60)
    a.open_page("Sent")
    try:
        results["a"] = completed_at(a, "Sent", sent_before, timeout)
    finally:
        watcher.join()
    bench_sent_cards[0] += 1
    if "error" in results:
        raise results["error"]
    return max(results["a"], results["b"]) - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", action="append", required=True, help="LABEL=ENTER:HOME:DEVICE")
    parser.add_argument("--large", required=True, help="the large file")
    parser.add_argument("--small", required=True, help="the folder of small files")
    parser.add_argument("--timeout", type=float, default=600)
    options = parser.parse_args()
    hosts = hosts_from(options.host)
    a, b = hosts
    try:
        for host in hosts:
            host.wait_window(timeout=90)
        a.find(b.device, role="radio button", timeout=30)
        b.open_page("Received")
        for what, path, folder in (("large", options.large, False),
                                   ("small", options.small, True)):
            seconds = timed_send(a, b, path, folder, options.timeout)
            print(f"app_send_seconds {what}: {seconds:.3f}", flush=True)
    except StepFailed as error:
        print(f"bench: {error}", flush=True)
        return 1
    finally:
        for host in hosts:
            host.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
