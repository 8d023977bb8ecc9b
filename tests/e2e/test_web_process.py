"""The web content process killed under the page: the page comes back by itself once, with a
working bridge; killed again soon after, the window's own page says so and offers Reload."""

import os
import signal

from harness import SERVICE, page
from program import Program, wait_until
from test_error_page import wait_error_page

# Each document reports that it loaded and whether the host answers a page call in it.
BRIDGE_PAGE = page(script="""
const title = await e2e.call('plugin:window|title');
e2e.report('loaded', {title});""")


def children(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as listing:
                found += [int(child) for child in listing.read().split()]
        except FileNotFoundError:
            continue
    return found


def web_processes(pid):
    """The program's web content processes: children of the program, as the engine starts them."""
    found = []
    for child in children(pid):
        try:
            with open(f"/proc/{child}/cmdline", "rb") as cmdline:
                program = cmdline.read().split(b"\0")[0]
        except FileNotFoundError:
            continue
        if os.path.basename(program) == b"WebKitWebProcess":
            found.append(child)
    return found


def kill_web_process(run):
    """SIGKILLs the web content process and waits until it is gone; returns its pid."""
    victims = wait_until(lambda: web_processes(run.pid), 10, "a web content process")
    for victim in victims:
        os.kill(victim, signal.SIGKILL)
    wait_until(lambda: not set(victims) & set(web_processes(run.pid)), 10,
               "the killed web process to be gone")
    return victims


def loads(env):
    return env.service.reports_named("loaded")


def test_a_killed_web_process_reloads_once_then_shows_a_page_with_reload(env):
    env.service.route(SERVICE, BRIDGE_PAGE)
    with Program(env) as run:
        first = env.service.wait_report("loaded")
        assert first == {"name": "loaded", "title": {"ok": True, "value": "Tavrel"}}, first

        # Killed once: the page is loaded again by itself in a new process, and the host answers
        # the new document's call.
        killed = kill_web_process(run)
        again = env.service.wait_report("loaded", count=2)[1]
        assert again == first, again
        assert not set(killed) & set(web_processes(run.pid))

        # Killed again soon after: no reload by itself, but a page that says what happened.
        asked = len(env.service.requests_to(path="/"))
        kill_web_process(run)
        window = run.main_window()
        text = wait_error_page(env, window, "This page stopped working")
        assert "Reload" in text and "ended unexpectedly" in text, text
        assert len(env.service.requests_to(path="/")) == asked, "the page was loaded again"
        assert len(loads(env)) == 2
        assert run.running()

        # Reload (the page's focused button) loads the page, and the bridge answers there too.
        window.focus()
        env.x.xdotool("key", "Return")
        third = env.service.wait_report("loaded", count=3)[2]
        assert third == first, third
        assert len(env.service.requests_to(path="/")) == asked + 1
        assert run.close() == 0


def test_the_first_page_runs_in_the_one_web_process_of_the_run(env):
    # The web process is started before the window is built, by a view that is never shown and
    # loads nothing of the service; the window's page then runs in it, and nothing else remains.
    env.service.route(SERVICE, BRIDGE_PAGE)
    with Program(env) as run:
        assert env.service.wait_report("loaded") == {
            "name": "loaded", "title": {"ok": True, "value": "Tavrel"}}
        assert len(web_processes(run.pid)) == 1, web_processes(run.pid)
        assert len(env.service.requests_to(path="/")) == 1
        assert run.close() == 0
