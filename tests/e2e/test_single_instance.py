"""One instance per profile: a second start on the same session raises the first window and ends
with status 0; without a session bus every start runs as before."""

import contextlib

from Xlib import X

from harness import SERVICE, page
from program import Profile, Program, SessionBus, wait_until
from xsession import MapWatcher

HANDED_OVER = ("tavrel: already running for this profile (com.tavrel.school on the session "
               "bus); its window was brought forward")


def serve_start_page(env):
    env.service.route(SERVICE, page(script="e2e.report('start');"))


def stacking(env):
    """The root window's mapped children, bottom to top."""
    return [w.id for w in env.x.toplevels()]


def cover(env, window):
    """A plain window mapped over `window`, as another program's window would be."""
    x, y, width, height = window.geometry()
    screen = env.x.connection.screen()
    other = screen.root.create_window(x, y, width, height, 0, screen.root_depth,
                                      X.InputOutput, X.CopyFromParent,
                                      background_pixel=screen.black_pixel,
                                      override_redirect=True)
    other.map()
    env.x.connection.sync()
    return other


@contextlib.contextmanager
def first_instance(env):
    """A first start on a profile, on a session bus that later starts share; yields the run, its
    window and a function that starts another run on the same profile and bus."""
    serve_start_page(env)
    bus = SessionBus()
    profile = Profile(env.temp)
    try:
        with Program(env, profile=profile, bus=bus, name="first") as first:
            env.service.wait_report("start")

            def another(name):
                return Program(env, profile=profile, bus=bus, name=name)
            yield first, first.main_window(), another
    finally:
        bus.stop()


def test_a_second_start_raises_the_first_window_and_ends_with_0(env):
    with first_instance(env) as (first, window, another):
        other = cover(env, window)
        try:
            order = stacking(env)
            assert order.index(other.id) > order.index(window.id), order
            watcher = MapWatcher(env.x)
            try:
                with another("second") as second:
                    assert second.wait_exit(20) == 0, second.stderr()
            finally:
                watcher.stop()
            assert HANDED_OVER in second.stderr().splitlines(), second.stderr()
            assert watcher.titles_of(second.pid) == [], "the second start showed a window"
            order = stacking(env)
            assert order.index(window.id) > order.index(other.id), \
                f"the first window was not raised: {order}"
        finally:
            other.destroy()
            env.x.connection.sync()
        # One engine loaded the page: the second start never opened the profile.
        assert len(env.service.reports_named("start")) == 1
        assert first.running()
        assert first.close() == 0


def test_a_start_while_the_first_instance_is_ending_waits_for_it_and_runs(env):
    # Closed and started again at once: the first instance still holds the name while the engine
    # finishes writing the profile; the new start waits for it to end and then runs with a window.
    with first_instance(env) as (first, window, another):
        window.close()
        wait_until(lambda: window.id not in stacking(env), 10, "the first window to go")
        with another("again") as again:
            assert again.main_window().title() == "Tavrel"
            assert first.wait_exit(10) == 0
            env.service.wait_report("start", count=2)
            assert again.close() == 0
        assert "already running" not in again.stderr(), again.stderr()


def test_without_a_session_bus_each_start_runs_on_its_own(env):
    serve_start_page(env)
    profile = Profile(env.temp)
    nowhere = {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={env.temp}/no-bus-here"}
    with Program(env, profile=profile, bus=None, extra_env=nowhere, name="no-bus-1") as one, \
            Program(env, profile=profile, bus=None, extra_env=nowhere, name="no-bus-2") as two:
        env.service.wait_report("start", count=2)
        for run in (one, two):
            assert run.main_window().title() == "Tavrel"
        for run in (one, two):
            assert run.close() == 0
            assert "already running" not in run.stderr()
