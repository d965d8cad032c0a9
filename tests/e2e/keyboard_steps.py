"""A person with only a keyboard, in the window's language: Tab walks each page, every control
has a name in that language, and a running send is stopped from its card by keys alone."""

from plimo_e2e import StepFailed, expect

PAGES = ["Transfer", "Sent", "Received", "Me"]
# Controls a person can reach or operate: each needs a name.
CONTROL_ROLES = {"push button", "radio button", "check box", "toggle button", "page tab", "text",
                 "combo box", "menu item", "list item", "slider", "spin button", "link",
                 "check menu item", "radio menu item"}
MOST_STOPS = 40


def tab_walk(host, s, page):
    """Tab from where the focus is until the walk comes back to a stop it passed; returns the
    stops ("role: name"). Fails when Tab stops moving."""
    stops = []
    try:
        now = host.focused(timeout=1)
    except StepFailed:
        now = None
    for number in range(MOST_STOPS):
        host.key("Tab")
        try:
            now = host.focused(unlike=now, timeout=3)
        except StepFailed:
            raise StepFailed(f"{host.label}: on {page} Tab stopped moving after {stops}") from None
        stop = f"{now['role']}: {now['name']}"
        s.shot(host, f"tab-{page}-{number:02d}")
        if stop in stops:
            return stops
        stops.append(stop)
    return stops


def unnamed_controls(host):
    return [item["role"] for item in host.texts()
            if item["role"] in CONTROL_ROLES and not item["name"].strip()]


def steps(s, a, b, table):
    walks = {}

    @s.step(f"Tab walks each page of both windows in {table}: the focus moves to named controls "
            "and comes round again")
    def _():
        for host in (a, b):
            for page in PAGES:
                host.open_page(page)
                walks[f"{host.label} {page}"] = tab_walk(host, s, page)
                print(f"  {host.label} {page}: {walks[f'{host.label} {page}']}", flush=True)
        unnamed = [stop for stops in walks.values() for stop in stops if stop.endswith(": ")]
        expect(not unnamed, f"stops without a name: {unnamed}")

    @s.step(f"every control on each page of both windows has a name in {table}")
    def _():
        missing = {}
        for host in (a, b):
            for page in PAGES:
                host.open_page(page)
                found = unnamed_controls(host)
                if found:
                    missing[f"{host.label} {page}"] = found
        for host in (a, b):
            host.open_page("Transfer")
            print(f"  tree of {host.label}:\n    " + host.tree().replace("\n", "\n    "),
                  flush=True)
        expect(not missing, f"controls without a name: {missing}")

    return walks


# Controls of the Me page that open a dialog or a menu.
OPENERS = ["Appearance", "FAQ", "Change"]


def dialogs_by_keys(s, a, table):
    @s.step(f"on Me in {table}, each dialog and menu opens with Space from its button, holds the "
            "focus, and Escape closes it with the focus back on the button")
    def _():
        a.open_page("Me")
        wrong = {}
        for name in OPENERS:
            a.tab_to(name, role="push button", most=20)
            a.key("space")
            inside = a.focused(unlike={"role": "push button", "name": name}, timeout=5)
            s.shot(a, f"opened-{name}")
            # Read for English left on screen (the folder chooser is Qt's own, in Qt's own
            # translations).
            a.texts()
            a.key("Escape")
            back = a.focused(unlike=inside, timeout=5)
            s.shot(a, f"closed-{name}")
            print(f"  {name}: the focus went to {inside['role']}: {inside['name']!r}, then back to "
                  f"{back['role']}: {back['name']!r}", flush=True)
            if back["name"] != name:
                wrong[name] = back
        expect(not wrong, f"after Escape the focus was not back on its button: {wrong}")


def stop_by_keys(s, a, b, send, medium_past, check_end):
    """A stops a running send from its card with the keyboard alone."""

    @s.step("A stops a running send with the keyboard: Tab to the card's Stop, Space; the "
            "question takes the focus, Escape keeps the send and gives the focus back; Return "
            "on the question's Stop ends it")
    def _():
        name = send()
        medium_past(10)
        a.open_page("Sent")
        walked = a.tab_to("Stop transfer", role="push button", most=20)
        print(f"  A walked {walked}", flush=True)
        s.shot(a, "stop-focused")
        # A click on the card's status text while it runs.
        a.press("Sending", role="label", via="mouse")
        s.shot(a, "status-clicked")
        print(f"  after a click on the status the focus is on {a.focused(timeout=5)}", flush=True)
        a.open_page("Sent")
        a.tab_to("Stop transfer", role="push button", most=20)
        a.key("space")
        a.wait_text("Stop transfer?", role="dialog")
        inside = a.focused(timeout=5)
        # A click on the question's text keeps the question open.
        with a.within("dialog"):
            a.press("Stop the current transfer? This cannot be undone.", role="label",
                    via="mouse")
        a.find("Stop transfer?", role="dialog")
        s.shot(a, "question-focus")
        print(f"  the question opened with the focus on {inside}", flush=True)
        a.key("Escape")
        a.wait_gone("Stop transfer?", role="dialog")
        back = a.focused(timeout=5)
        s.shot(a, "question-escaped")
        print(f"  after Escape the focus is on {back}", flush=True)
        expect(back["name"] == "Stop transfer", f"after Escape the focus went to {back}")
        a.key("space")
        a.wait_text("Stop transfer?", role="dialog")
        with a.within("dialog"):
            a.tab_to("Stop transfer", role="push button", most=4)
        a.key("Return")
        a.wait_gone("Stop transfer?", role="dialog")
        after = a.focused(timeout=5)
        print(f"  after the stop the focus is on {after}", flush=True)
        s.shot(a, "stopped-by-keys")
        check_end(name)
        ended = a.focused(timeout=5)
        s.shot(a, "stopped-focus")
        print(f"  once the card reads canceled the focus is on {ended}", flush=True)
