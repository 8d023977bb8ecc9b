"""A damaged cookie store in the profile: set aside at start, a fresh one in its place, and
cookies kept again from then on."""

import os
import re
import sqlite3

from harness import APP_IDENTIFIER, SERVICE, SERVICE_HOST, page
from program import Profile, Program
from service import Page

GARBAGE = bytes(range(256)) * 40


def write_cookie_jar(path):
    """A store of the engine's layout holding old cookies, over many pages."""
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, "
                   "host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, "
                   "isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)")
        db.executemany("INSERT INTO moz_cookies (name, value, host, path, expiry) "
                       "VALUES (?, ?, ?, '/', 1900000000)",
                       [(f"old{n}", "x" * 300, SERVICE_HOST) for n in range(300)])
    db.close()


def damage(kind, store):
    """Puts a damaged store of `kind` at `store`; returns what is there, to compare later."""
    if kind == "half-truncated":
        write_cookie_jar(store)
        os.truncate(store, os.path.getsize(store) // 2)
    elif kind == "garbage":
        with open(store, "wb") as out:
            out.write(GARBAGE)
    elif kind == "folder":
        os.makedirs(store)
        with open(os.path.join(store, "inside"), "wb") as out:
            out.write(GARBAGE)
        return GARBAGE
    with open(store, "rb") as text:
        return text.read()


def contents(path):
    if os.path.isdir(path):
        path = os.path.join(path, "inside")
    with open(path, "rb") as text:
        return text.read()


def serve_cookie_page(env, value):
    """The start page: sets the cookie `value` for the runs after this one."""
    env.service.reset()
    env.service.route(SERVICE, lambda request: Page(
        page(script="e2e.report('start');"),
        headers=[("Set-Cookie", f"tavrel_session={value}; Max-Age=86400; Path=/; Secure; "
                  "HttpOnly; SameSite=Lax")]))


def run_all(env, profiles, phase):
    """Runs the program once on each profile, all at the same time; returns the runs and the
    cookie that each start page was asked with (in no particular order)."""
    runs = [Program(env, profile=profile, name=f"{kind}-{phase}")
            for kind, profile in profiles.items()]
    try:
        for run in runs:
            run.start()
        env.service.wait_report("start", count=len(runs))
        sent = sorted(str(r.cookies.get("tavrel_session"))
                      for r in env.service.requests_to(host=SERVICE_HOST, path="/"))
        for run in runs:
            assert run.close() == 0, run.name
    finally:
        for run in runs:
            run.end()
    return runs, sent


STORE_LINE = re.compile(r"^tavrel: the cookie store (\S+) was damaged \((.+)\); it was moved to "
                        r"(\S+) and a new one was started$")
KINDS = ("half-truncated", "garbage", "folder")


def test_a_damaged_cookie_store_is_set_aside_and_cookies_are_kept_again(env):
    profiles, stores, before = {}, {}, {}
    for kind in KINDS:
        profiles[kind] = Profile(env.temp)
        folder = os.path.join(profiles[kind].data, APP_IDENTIFIER)
        os.makedirs(folder)
        stores[kind] = os.path.join(folder, "cookies.sqlite")
        before[kind] = damage(kind, stores[kind])

    serve_cookie_page(env, "fresh")
    runs, sent = run_all(env, profiles, "damaged")
    assert sent == ["None"] * len(KINDS), f"old cookies were sent: {sent}"
    for kind, run in zip(KINDS, runs):
        store = stores[kind]
        lines = [line for line in run.stderr().splitlines() if "cookie store" in line]
        assert len(lines) == 1, (kind, run.stderr())
        said = STORE_LINE.match(lines[0])
        assert said, (kind, lines)
        named, _, aside = said.groups()
        assert named == store, (kind, lines)
        assert re.fullmatch(re.escape(store) + r"\.damaged-\d{8}-\d{6}", aside), (kind, aside)
        assert contents(aside) == before[kind], f"{kind}: the damaged store was not kept as it was"
        assert os.path.isfile(store), f"{kind}: no fresh store in its place"

    # The cookie set in the run that found the damage is sent in the next one, which has nothing
    # to say about the store.
    serve_cookie_page(env, "later")
    runs, sent = run_all(env, profiles, "after")
    assert sent == ["fresh"] * len(KINDS), f"the cookies of the fresh stores were not kept: {sent}"
    for run in runs:
        assert "cookie store" not in run.stderr(), (run.name, run.stderr())
