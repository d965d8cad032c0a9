"""How long Plimo takes to move a large file and many small files between two windows.

Run by scripts/bench on the two hosts of tests/e2e/bed.sh, the link at full speed:
  bench_scenario.py --host a=ENTER:HOME:DEVICE --host b=... --large FILE --small FOLDER
For each, A chooses it on the send page, picks B and presses Send; B accepts the prompt as
soon as it shows. The time runs from the press of Send until both record pages show the
transfer completed ("Sent" on A, "Received" on B). Prints one line per run:
  app_send_seconds large: X
  app_send_seconds small: X
With --pid LABEL=PID for both hosts, also, for the single file, each program's CPU-seconds
while it moves (from when A shows its Sent page and B has accepted, until that host's page
shows the transfer completed), split into the core's threads and the rest of the program (the
app: its UI thread, renderer and helpers):
  app_cpu_seconds large a: APP core: CORE
  cpu_by_thread large a: NAME SECONDS, ... (the busiest threads)
Each of --large, --small and --many (a tree of many files, printed as "many") is optional;
they run in that order. For the tree the time runs until B's page shows it received.
"""

import argparse
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_scenario import RECEIVE_TITLES, SEND_TITLES, top_card_title  # noqa: E402
from plimo_e2e import StepFailed, hosts_from  # noqa: E402

POLL_SECONDS = 0.02
# The core's threads, by the names the core gives them (the core runs inside the program).
CORE_THREADS = {
    "plimo-net", "plimo-file", "plimo-sync", "plimo-events", "plimo-lookup", "plimo-core"
}
# Cards reading "Sent" on A's record page so far (A shows its send page until it has sent).
bench_sent_cards = [0]


def stat_fields(path):
    """The name and the fields after it of a /proc stat file."""
    with open(path) as file:
        data = file.read()
    return data[data.index("(") + 1:data.rindex(")")], data[data.rindex(")") + 2:].split()


def cpu_seconds(pid):
    """(all of the program, {thread id: (name, seconds)}): CPU-seconds (user and system) so
    far. The program's own line also counts threads that have ended."""
    ticks = os.sysconf("SC_CLK_TCK")

    def used(fields):
        return (int(fields[11]) + int(fields[12])) / ticks

    total = used(stat_fields(f"/proc/{pid}/stat")[1])
    threads = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            name, fields = stat_fields(f"/proc/{pid}/task/{task}/stat")
        except OSError:
            continue
        threads[task] = (name, used(fields))
    return total, threads


def cpu_used(pid, since):
    """(app, core, {thread name: seconds}) CPU-seconds since the cpu_seconds() reading
    `since`, threads of one name (bar their number) added up. Each thread's count is its
    own difference, so the core's and the app's cover the same instants: the core's threads
    run flat out while the program's total is read."""
    total, threads = cpu_seconds(pid)
    app = core = 0.0
    found = False
    spent = {}
    for task, (name, seconds) in threads.items():
        seconds -= since[1].get(task, (name, 0.0))[1]
        if name in CORE_THREADS:
            found = True
            core += seconds
        else:
            app += seconds
        name = name.rstrip("0123456789").rstrip("-: ")
        spent[name] = spent.get(name, 0.0) + seconds
    if not found:
        raise StepFailed(f"no core thread in process {pid}")
    if any(task not in threads for task in since[1]):
        # What threads that ended used is known only to the program's total.
        ended = max(0.0, (total - since[0]) - (app + core))
        app += ended
        spent["(ended threads)"] = ended
    return app, core, spent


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


def arrived(path, timeout):
    """Waits until `path` exists, without asking the windows (the receiving core moves a
    finished file into place under its name)."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() >= deadline:
            raise StepFailed(f"{path} did not arrive within {timeout:g} s")
        time.sleep(POLL_SECONDS)


def timed_send(a, b, path, folder, timeout, pids, sender_page=True):
    """Seconds from the press of Send until both record pages show the transfer completed (only
    B's without `sender_page`), and for a single file each program's (app, core, threads)
    CPU-seconds while it moved."""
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
    # A single file is watched for on B's disk while it moves: walking the windows' trees
    # every few milliseconds costs them more CPU than the transfer itself. The pages are
    # looked at once it is there. The CPU counts start once both pages are shown.
    arrival = None if folder else os.path.join(b.home, "Downloads", os.path.basename(path))
    measure = pids if arrival else {}
    accepted = threading.Event()
    counting = threading.Event()
    cpu_before = {}
    cpu = {}
    results = {}

    def finished(host, title, before):
        if arrival:
            arrived(arrival, timeout)
        at = completed_at(host, title, before, timeout)
        if host.label in measure:
            counting.wait()
            if host.label in cpu_before:
                cpu[host.label] = cpu_used(measure[host.label], cpu_before[host.label])
        return at

    def receiver():
        try:
            accept_at_once(b, a.device, 60)
            accepted.set()
            results["b"] = finished(b, "Received", received_before)
        except StepFailed as error:
            results["error"] = error
        finally:
            accepted.set()

    watcher = threading.Thread(target=receiver)
    watcher.start()
    try:
        started = a.press("Send")["at"]
        # The page lets the chosen items go once the send is handed over; leaving it before
        # would keep them chosen for the next send.
        a.wait_gone(os.path.basename(path), role="push button", timeout=60)
        a.open_page("Sent")
        accepted.wait()
        cpu_before.update({label: cpu_seconds(pid) for label, pid in measure.items()})
        counting.set()
        if sender_page:
            results["a"] = finished(a, "Sent", sent_before)
    finally:
        counting.set()
        watcher.join()
    bench_sent_cards[0] += 1
    if "error" in results:
        raise results["error"]
    return max(results.get("a", 0.0), results["b"]) - started, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", action="append", required=True, help="LABEL=ENTER:HOME:DEVICE")
    parser.add_argument("--pid", action="append", default=[], help="LABEL=PID of its program")
    parser.add_argument("--large", help="the large file")
    parser.add_argument("--small", help="the folder of small files")
    parser.add_argument("--many", help="a folder of many small files, sent last")
    parser.add_argument("--timeout", type=float, default=600)
    options = parser.parse_args()
    runs = [(what, path, folder) for what, path, folder in (
        ("large", options.large, False), ("small", options.small, True),
        ("many", options.many, True)) if path]
    if not runs:
        parser.error("nothing to send: --large, --small or --many")
    pids = dict(value.split("=", 1) for value in options.pid)
    hosts = hosts_from(options.host)
    a, b = hosts
    try:
        for host in hosts:
            host.wait_window(timeout=90)
        a.find(b.device, role="radio button", timeout=30)
        b.open_page("Received")
        for what, path, folder in runs:
            # A's record of a tree that large lags behind its core: B's page tells.
            seconds, cpu = timed_send(a, b, path, folder, options.timeout, pids,
                                      sender_page=what != "many")
            print(f"app_send_seconds {what}: {seconds:.3f}", flush=True)
            for label, (app, core, threads) in sorted(cpu.items()):
                print(f"app_cpu_seconds {what} {label}: {app:.2f} core: {core:.2f}", flush=True)
                busiest = sorted(threads.items(), key=lambda item: -item[1])[:6]
                print(f"cpu_by_thread {what} {label}: " +
                      ", ".join(f"{name} {seconds:.2f}" for name, seconds in busiest), flush=True)
    except StepFailed as error:
        print(f"bench: {error}", flush=True)
        return 1
    finally:
        for host in hosts:
            host.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
