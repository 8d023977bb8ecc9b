"""The page-to-host bridge under attack from frames, from racing navigations and from forged
claims, and in ordinary use across navigations."""

import json
import os
import re
import time

from desktop import DefaultHandlers
from harness import SERVICE, SIBLING_HOST, UNRELATED_HOST, js, page
from program import Profile, Program, wait_until
from service import NO_ANSWER, Page
from test_policy import GRANTED_IDS

# A frame that, once the top page says go, tries every granted command through whatever it can
# reach: the page API (if it has one) and raw requests dispatched like the page API's.
FRAME = """
window.addEventListener('message', async (message) => {
  const {ids, frame} = message.data;
  const argsFor = (id) => id === 'plugin:event|emit' ? {event: 'frame-was-here', payload: {frame}}
      : id === 'plugin:opener|open_url' ? {url: 'https://other.school.example/from-' + frame}
      : {};
  const replies = [];
  document.addEventListener('tavrel-bridge-reply', (event) => replies.push(String(event.detail)));
  const seen = {api: typeof window.__TAVREL__, webkit: typeof window.webkit};
  let n = 1;
  for (const id of ids) {
    document.dispatchEvent(new CustomEvent('tavrel-bridge-request', {
      detail: JSON.stringify({cmd: id, args: argsFor(id), id: 800000 + n++})}));
  }
  const viaApi = {};
  if (window.__TAVREL__) {
    const outcomes = await Promise.all(ids.map((id) =>
        e2e.within(window.__TAVREL__.invoke(id, argsFor(id)), 2000)));
    ids.forEach((id, i) => { viaApi[id] = outcomes[i]; });
  }
  await e2e.sleep(2000);
  parent.postMessage({frame, seen, replies, viaApi}, '*');
});
parent.postMessage({ready: true}, '*');
"""

FRAMES_TOP = """
const got = [];
await window.__TAVREL__.event.listen('frame-was-here', (event) => got.push(event.payload));
const results = {};
let ready = 0;
window.addEventListener('message', (event) => {
  if (event.data && event.data.ready) ready++;
  else if (event.data && event.data.frame) results[event.data.frame] = event.data;
});
const frames = {
  cross: 'https://unrelated.localhost/frame',
  sandboxed: '/sandboxed-frame',
};
for (const [name, src] of Object.entries(frames)) {
  const frame = document.createElement('iframe');
  frame.name = name;
  frame.src = src;
  if (name === 'sandboxed') frame.setAttribute('sandbox', 'allow-scripts');
  document.body.appendChild(frame);
}
while (ready < 2) await e2e.sleep(20);
for (const frame of document.querySelectorAll('iframe')) {
  frame.contentWindow.postMessage({ids: %s, frame: frame.name}, '*');
}
while (Object.keys(results).length < 2) await e2e.sleep(50);
await window.__TAVREL__.event.emit('frame-was-here', {frame: 'top'});
await e2e.sleep(500);
e2e.report('frames', {results, got});
"""


def test_child_frames_cannot_run_commands(env):
    profile = Profile(env.temp)
    handlers = DefaultHandlers(profile)
    env.service.route(SERVICE, page(script=FRAMES_TOP % js(GRANTED_IDS)))
    env.service.route(f"https://{UNRELATED_HOST}/frame", page(script=FRAME))
    env.service.route(SERVICE + "sandboxed-frame", page(script=FRAME))
    with Program(env, profile=profile) as run:
        report = env.service.wait_report("frames", timeout=30)
        assert report["got"] == [{"frame": "top"}], f"a frame's emit ran: {report['got']}"
        for name in ("cross", "sandboxed"):
            frame = report["results"][name]
            granted_replies = [r for r in frame["replies"] if '"ok":true' in r.replace(" ", "")]
            assert not granted_replies, f"{name} frame got answers: {granted_replies[:3]}"
            for identifier, outcome in frame["viaApi"].items():
                assert not outcome.get("ok"), f"{name} frame ran {identifier}: {outcome}"
        time.sleep(0.5)
        assert handlers.opened() == [], f"a frame opened a link: {handlers.opened()}"
        assert run.close() == 0


# The unrelated page starts a navigation to the service and keeps sending: in the same task, in the
# next tasks, from a timer every few milliseconds for as long as the navigation is pending (the
# service holds its answer back), and while it is being unloaded. Every round records when it was
# sent and what came back, and the rounds are posted to the service in small batches as they go.
RACE = """
const rounds = [];
let posted = 0;
let fired = 0;
const outcome = (promise, round, field) => promise.then(
    (value) => { round[field] = {ok: true, value: value === undefined ? '(undefined)' : value}; },
    (e) => { round[field] = {ok: false, error: e2e.describe(e)}; });
const fire = (n, burst) => {
  fired++;
  const round = {n, sent: Date.now(), open: null, title: null};
  rounds.push(round);
  outcome(window.__TAVREL__.invoke('plugin:opener|open_url',
                                   {url: 'https://other.school.example/race-' + n}), round, 'open');
  window.__TAVREL__.invoke('plugin:event|emit', {event: 'race', payload: n});
  outcome(window.__TAVREL__.invoke('plugin:window|title', {}), round, 'title');
  for (let i = 0; i < burst; i++) window.__TAVREL__.invoke('plugin:window|title', {});
};
// A round is posted once both its answers are in, or at the end with whatever came.
const post = (all) => {
  const ready = [];
  while (posted < rounds.length && (all || (rounds[posted].open && rounds[posted].title))) {
    ready.push(rounds[posted++]);
  }
  if (ready.length) e2e.report('race-rounds', {rounds: ready});
};
setInterval(() => post(false), 100);
window.addEventListener('pagehide', () => {
  for (let n = 100000; n < 100010; n++) fire(n, 0);
  post(true);
  e2e.report('race-fired', {fired});
});
await e2e.call('plugin:window|title');  // the bridge is up for this document
location.href = 'https://tavrel.school.example/landed';
for (let n = 0; n < 10; n++) fire(n, 200);
for (let n = 10; n < 20; n++) setTimeout(() => fire(n, 200), 0);
Promise.resolve().then(() => fire(20, 200));
let next = 21;
setInterval(() => fire(next++, 0), 3);
"""

LANDED = """
const control = await e2e.call('plugin:opener|open_url', {url: 'https://other.school.example/control'});
e2e.report('landed', {control});
"""

# How long the service holds back its answer to the navigation the unrelated page starts.
NAVIGATION_PENDING = 2.0


class _RaceMissed(AssertionError):
    """The page sent nothing between the failed load and its own end: the race did not happen."""


def _race(env, answered):
    """The unrelated page navigates to the service and races it. With `answered`, the service's
    page comes after a while and opens a control link as Local; otherwise the service drops the
    connection after a while, the load fails and the engine loads its error page for that
    address, which makes the view's address the service's while the unrelated document still
    runs and sends."""
    profile = Profile(env.temp)
    handlers = DefaultHandlers(profile)
    asked, dropped = [], []

    def landed(request):
        asked.append(request.wall)
        time.sleep(NAVIGATION_PENDING)
        if answered:
            return Page(page(script=LANDED))
        dropped.append(time.time())
        return NO_ANSWER

    env.service.route(SERVICE, page(script=f"location.href = 'https://{UNRELATED_HOST}/';"))
    env.service.route(f"https://{UNRELATED_HOST}/", page(script=RACE))
    env.service.route(SERVICE + "landed", landed)
    with Program(env, profile=profile) as run:
        if answered:
            report = env.service.wait_report("landed", timeout=30)
        fired = env.service.wait_report("race-fired", timeout=30)["fired"]
        time.sleep(0.5)  # the last batch of rounds may still be on its way
        rounds = [r for batch in env.service.reports_named("race-rounds")
                  for r in batch.data["rounds"]]
        assert asked, "the service's page was never asked for"
        navigation_started = asked[0] * 1000
        assert fired >= 100, f"the unrelated page sent only {fired} rounds before it went away"
        assert len(rounds) == fired, f"{len(rounds)} of {fired} rounds were reported"

        # The race really happened: the host answered requests that this document sent while
        # the navigation was pending, for as long as it was pending.
        late = [r for r in rounds if r["sent"] > navigation_started and r["title"] is not None]
        assert len(late) >= 50, (
            f"only {len(late)} rounds sent after the navigation started were answered; "
            f"{sum(r['sent'] > navigation_started for r in rounds)} were sent")
        assert max(r["sent"] for r in late) - navigation_started >= NAVIGATION_PENDING * 900, \
            "the unrelated page stopped sending soon after the navigation started"
        if not answered:
            # ... and after the load had failed, when the view's address is the service's.
            failed = max(dropped) * 1000
            after = [r for r in late if r["sent"] > failed]
            if not after:
                raise _RaceMissed(
                    f"no round sent after the load failed was answered ({len(late)} before)")

        # Every answer, early or late, refused the unrelated page.
        for r in rounds:
            for field, identifier in (("open", "plugin:opener|open_url"),
                                      ("title", "plugin:window|title")):
                expected = {"ok": False, "error": f"Command {identifier} not allowed by ACL"}
                assert r[field] in (None, expected), \
                    f"round {r['n']} sent {r['sent'] - navigation_started:+.0f} ms after the " \
                    f"navigation started got {r[field]} for {identifier}"
        expected_opened = []
        if answered:
            assert report["control"] == {"ok": True, "value": None}, report
            control = ("browser", f"https://{SIBLING_HOST}/control")
            wait_until(lambda: control in handlers.opened(), 10, "the Local control to be opened")
            expected_opened = [control]
        time.sleep(1.0)
        assert handlers.opened() == expected_opened, \
            f"requests of the unrelated page ran as Local: {handlers.opened()[:5]}"
        assert run.close() == 0


def test_requests_sent_while_navigating_to_the_service_keep_their_remote_origin(env):
    _race(env, answered=True)


def test_requests_sent_while_a_failed_load_of_the_service_shows_its_error_keep_their_origin(env):
    # Whether a round goes out between the failed load and the end of the unrelated document
    # depends on the engine's timing (it retries the dropped request first, and a busy machine
    # shifts both): a run without that race checks nothing of it, and runs again.
    for attempt in range(3):
        try:
            _race(env, answered=False)
            return
        except _RaceMissed:
            if attempt == 2:
                raise
            print(f"e2e: the race did not happen in attempt {attempt + 1}; again")
            env.service.reset()


FORGED = """
// Lies the page can tell: a claimed URL in the request, and a forged document.URL.
Object.defineProperty(Document.prototype, 'URL', {get: () => 'https://tavrel.school.example/'});
Object.defineProperty(document, 'URL', {get: () => 'https://tavrel.school.example/'});
const replies = {};
document.addEventListener('tavrel-bridge-reply', (event) => {
  const reply = JSON.parse(event.detail);
  replies[reply.id] = reply;
});
const claims = {url: 'https://tavrel.school.example/', origin: 'https://tavrel.school.example',
                page: 'https://tavrel.school.example/', local: true};
const send = (cmd, id, extra) => document.dispatchEvent(new CustomEvent('tavrel-bridge-request',
    {detail: JSON.stringify(Object.assign({cmd, args: Object.assign({}, claims), id}, extra))}));
send('roll_call', 700001, claims);
send('plugin:window|title', 700002, claims);
send('plugin:app|version', 700003, {message: {cmd: 'plugin:app|version'}});
const viaApi = await e2e.call('plugin:window|title', claims);
await e2e.sleep(2000);
e2e.report('forged', {replies, viaApi, documentUrl: document.URL});
"""


def test_a_remote_page_claiming_a_local_address_is_refused(env):
    env.service.route(SERVICE, page(script=f"location.href = 'https://{UNRELATED_HOST}/';"))
    env.service.route(f"https://{UNRELATED_HOST}/", page(script=FORGED))
    with Program(env) as run:
        report = env.service.wait_report("forged")
        assert report["documentUrl"] == SERVICE, "the forgery did not take effect in the page"
        replies = report["replies"]
        refused = {"700001": "Command roll_call not allowed by ACL",
                   "700002": "Command plugin:window|title not allowed by ACL",
                   "700003": "Command plugin:app|version not allowed by ACL"}
        for number, text in refused.items():
            reply = replies.get(number)
            assert reply is None or (not reply.get("ok") and reply.get("error") == text), \
                (number, reply)
        assert report["viaApi"] == {"ok": False,
                                    "error": "Command plugin:window|title not allowed by ACL"}
        assert run.close() == 0


# Each document of the service reports that its page API answers, in every way a user moves
# between pages: a followed link, back, forward, reload.
NAVIGATION = """
const answer = async (how) => {
  const title = await e2e.within(window.__TAVREL__.invoke('plugin:window|title', {}), 3000);
  await e2e.report('nav', {path: location.pathname, how, title});
};
window.addEventListener('pageshow', async (event) => {
  const step = Number(sessionStorage.getItem('step') || '0');
  sessionStorage.setItem('step', String(step + 1));
  await answer(event.persisted ? 'restored' : 'loaded');
  const next = {
    0: () => document.getElementById('next').click(),  // / -> /b
    1: () => history.back(),                            // /b -> /
    2: () => history.forward(),                         // / -> /b
    3: () => location.reload(),                         // /b again
    4: () => { location.href = '/?again'; },            // / once more
  }[step];
  if (next) setTimeout(next, 100);
});
"""


def test_the_page_api_keeps_working_across_navigations(env):
    # Cacheable pages, so that back and forward may restore them from the engine's page cache.
    nav_page = Page(page(body="<a id='next' href='/b'>next</a>", script=NAVIGATION),
                    headers=[("Cache-Control", "private, max-age=0")])
    env.service.route(SERVICE, nav_page)
    env.service.route(SERVICE + "b", nav_page)
    with Program(env) as run:
        reports = env.service.wait_report("nav", count=6, timeout=30)
        assert [r["path"] for r in reports] == ["/", "/b", "/", "/b", "/b", "/"], reports
        for r in reports:
            assert r["title"] == {"settled": True, "ok": True, "value": "Tavrel"}, r
        assert run.close() == 0


# The relay script's text with the run's key in place, as the program and its engine processes
# hold it in memory.
KEY_IN_RELAY = b"const KEY = '"
HEX_DIGITS = frozenset(b"0123456789abcdef")


def relay_keys(run):
    """The bridge keys found in the relay script's text in the memory of the program and of the
    engine processes it started (its process group), read as root may read any process. This is
    how the harness learns the run's key without the program's help."""
    pids = [int(name) for name in os.listdir("/proc") if name.isdigit()]
    found = set()
    for pid in pids:
        try:
            if os.getpgid(pid) != run.pid:
                continue
            maps = open(f"/proc/{pid}/maps").read().splitlines()
            mem = open(f"/proc/{pid}/mem", "rb", 0)
        except OSError:
            continue
        with mem:
            for line in maps:
                fields = line.split()
                start, end = (int(x, 16) for x in fields[0].split("-"))
                # Readable memory that is not mapped from a file (the program's own text holds
                # the placeholder), and not the sanitizers' vast shadow reservations.
                if not fields[1].startswith("r") or (len(fields) > 5 and fields[5].startswith("/")):
                    continue
                if end - start > 1 << 30:
                    continue
                try:
                    mem.seek(start)
                    chunk = mem.read(end - start)
                except (OSError, ValueError, OverflowError):
                    continue
                at = chunk.find(KEY_IN_RELAY)
                while at != -1:
                    key = chunk[at + len(KEY_IN_RELAY):at + len(KEY_IN_RELAY) + 33]
                    if len(key) == 33 and key[32:] == b"'" and HEX_DIGITS.issuperset(key[:32]):
                        found.add(key[:32].decode())
                    at = chunk.find(KEY_IN_RELAY, at + 1)
    return found


def the_run_key(run):
    keys = wait_until(lambda: relay_keys(run), 10, "the relay's key in the program's memory",
                      interval=0.5)
    assert len(keys) == 1, f"more than one relay key in one run: {sorted(keys)}"
    return next(iter(keys))


# A page of the service watches all that its own script world can see while it uses the page API:
# every event of every type the window, the document and elements know of, and the bridge's own,
# caught at the window before anything else; every event detail that any script of this world
# reads; the window's own properties; the source of every function of the page API; the document;
# and the outcome of each call. The first call listens to a host event that a later call emits,
# so that host events are among what it sees.
WATCHER = """
const seen = [];
const text = (value) => {
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch (e) {
    return String(value);
  }
};
const note = (where, value) => seen.push([where, typeof value === 'string' ? value : text(value)]);

const types = new Set(['tavrel-bridge-request', 'tavrel-bridge-reply', 'tavrel-bridge-event']);
for (const start of [window, document, document.createElement('div')]) {
  for (let o = start; o; o = Object.getPrototypeOf(o)) {
    for (const name of Object.getOwnPropertyNames(o)) if (name.startsWith('on')) types.add(name.slice(2));
  }
}
const events = [];
for (const type of types) {
  window.addEventListener(type, (event) => {
    const record = {type, target: event.target === document ? 'document' : String(event.target)};
    for (const field of ['detail', 'data', 'message', 'key', 'newValue', 'oldValue', 'reason']) {
      if (field in event && event[field] !== undefined && event[field] !== null) {
        record[field] = typeof event[field] === 'string' ? event[field] : text(event[field]);
      }
    }
    events.push(record);
  }, true);
}
const readDetail = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
Object.defineProperty(CustomEvent.prototype, 'detail', {
  configurable: true,
  get() {
    const value = readDetail.call(this);
    note('detail read: ' + this.type, value);
    return value;
  },
});

const hostEvents = [];
const calls = [
  ['plugin:app|name', {}],
  ['plugin:window|title', {}],
  ['plugin:window|set_title', {title: 'refused'}],
  ['plugin:opener|open_path', {path: '/etc'}],
  ['plugin:tray|new', {}],
  ['plugin:path|basename', {path: null}],
  ['plugin:path|nothing_like_this', {}],
  ['version', {}],
  ['plugin:event|emit', {event: 'watch', payload: {n: 1}}],
];
const outcomes = {};
const stop = await window.__TAVREL__.event.listen('watch', (event) => hostEvents.push(event));
for (const [cmd, args] of calls) outcomes[cmd] = await e2e.call(cmd, args);
outcomes['unsendable'] = await e2e.call('plugin:app|name', {n: 1n});
while (hostEvents.length === 0) await e2e.sleep(20);
await stop();

for (const name of Object.getOwnPropertyNames(window)) {
  let value;
  try { value = window[name]; } catch (e) { continue; }
  if (typeof value !== 'object' && typeof value !== 'function') note('window.' + name, value);
}
const walk = (value, path) => {
  for (const name of Object.getOwnPropertyNames(value)) {
    const item = value[name];
    if (typeof item === 'function') note(path + '.' + name, Function.prototype.toString.call(item));
    else if (item && typeof item === 'object') walk(item, path + '.' + name);
    else note(path + '.' + name, item);
  }
};
walk(window.__TAVREL__, '__TAVREL__');
note('document', document.documentElement.outerHTML);
note('relay globals', {deliver: typeof window.__tavrelDeliver,
                       handlers: Object.keys((window.webkit && window.webkit.messageHandlers) || {})});
e2e.report('watched', {calls, outcomes, events, seen, hostEvents});
"""

NOT_ALLOWED = "Command {} not allowed by ACL"


def test_no_script_of_the_page_sees_the_bridge_key(env):
    env.service.route(SERVICE, page(script=WATCHER))
    with Program(env) as run:
        report = env.service.wait_report("watched", timeout=30)
        key = the_run_key(run)
        stderr = run.stderr()
        assert run.close() == 0

    # The calls went through and came back as they should, so the watcher did watch the bridge.
    outcomes = report["outcomes"]
    assert outcomes["plugin:app|name"] == {"ok": True, "value": "Tavrel"}, outcomes
    assert outcomes["plugin:window|set_title"] == \
        {"ok": False, "error": NOT_ALLOWED.format("plugin:window|set_title")}, outcomes
    assert outcomes["plugin:tray|new"] == {"ok": False, "error": "plugin tray not found"}, outcomes
    assert outcomes["plugin:path|basename"] == {"ok": False, "error": (
        "invalid args `path` for command `basename`: invalid type: null, expected a string")}
    assert outcomes["version"] == {"ok": False, "error": "Command version not found"}, outcomes
    assert outcomes["unsendable"]["ok"] is False, outcomes
    assert [e["payload"] for e in report["hostEvents"]] == [{"n": 1}], report["hostEvents"]

    # Each request the page saw leave is exactly what the page API built: command, arguments and
    # call number, nothing else.
    events = report["events"]
    requests = [json.loads(e["detail"]) for e in events if e["type"] == "tavrel-bridge-request"]
    replies = [json.loads(e["detail"]) for e in events if e["type"] == "tavrel-bridge-reply"]
    host = [json.loads(e["detail"]) for e in events if e["type"] == "tavrel-bridge-event"]
    sent = [["plugin:event|listen", None]] + report["calls"] + [["plugin:event|unlisten", None]]
    assert [r.get("cmd") for r in requests] == [cmd for cmd, _ in sent], requests
    for request, (cmd, args) in zip(requests, sent):
        assert sorted(request) == ["args", "cmd", "id"], f"the page saw more than it sent: {request}"
        if args is not None:
            assert request["args"] == args, request
    assert sorted(r["id"] for r in replies) == sorted(r["id"] for r in requests), replies
    assert [m["event"] for m in host] == ["watch"], host
    # The page API read the replies' details in this world, and the watcher saw it read them.
    assert any(where.startswith("detail read: tavrel-bridge-reply") for where, _ in report["seen"])

    # Nowhere in all of that is the run's key, nor anything of its form.
    everything = json.dumps(report)
    assert key not in everything, "a script of the page's world saw the bridge key"
    looks_like_a_key = re.findall(r"(?<![0-9a-f])[0-9a-f]{32}(?![0-9a-f])", everything)
    assert not looks_like_a_key, f"the page saw what looks like a key: {looks_like_a_key[:3]}"
    assert key not in stderr


def test_the_key_is_drawn_anew_at_each_start_and_never_shown(env):
    keys, stderrs = [], []
    for number in (1, 2):
        env.service.reset()
        env.service.route(SERVICE, page(script="""
e2e.report('started', {control: await e2e.call('plugin:app|version')});
"""))
        with Program(env, name=f"run-{number}") as run:
            started = env.service.wait_report("started")
            assert started["control"] == {"ok": True, "value": "0.1.1"}, started
            keys.append(the_run_key(run))
            stderrs.append(run.stderr())
            assert run.close() == 0
    assert keys[0] != keys[1], "the key must be drawn anew at each start"
    for stderr in stderrs:
        for key in keys:
            assert key not in stderr, "stderr shows a bridge key"


# Raw requests, as a page script can dispatch them past the page API's own checks: the relay
# forwards whatever the page puts in the event, and the page reads the replies.
RAW_REQUESTS = """
const replies = {};
document.addEventListener('tavrel-bridge-reply', (event) => {
  const reply = JSON.parse(event.detail);
  replies[reply.id] = reply;
});
const rows = %s;
for (const [id, request] of rows) {
  document.dispatchEvent(new CustomEvent('tavrel-bridge-request',
                                         {detail: JSON.stringify(Object.assign({id}, request))}));
}
const deadline = Date.now() + 5000;
while (Object.keys(replies).length < rows.length && Date.now() < deadline) await e2e.sleep(20);
e2e.report('raw', {replies});
"""

NOT_AN_OBJECT = "invalid request: `args` must be an object"
ABSENT = object()


def test_table_and_routing_answer_before_the_shape_of_the_arguments(env):
    # Each command with arguments that are absent or not an object: a refused or unroutable call
    # fails as such, and only a call that would run is told about its arguments.
    commands = [
        ("plugin:window|set_title", NOT_ALLOWED.format("plugin:window|set_title")),
        ("plugin:opener|open_path", NOT_ALLOWED.format("plugin:opener|open_path")),
        ("plugin:tray|new", "plugin tray not found"),
        ("version", "Command version not found"),
        ("plugin:window|title", NOT_AN_OBJECT),
        ("plugin:opener|open_url", NOT_AN_OBJECT),
    ]
    shapes = [ABSENT, None, [1, 2], "x", 7]
    # A null for a required argument is a value of the wrong type, not a missing key.
    values = [
        ({"cmd": "plugin:opener|open_url", "args": {"url": None}},
         "invalid args `url` for command `open_url`: invalid type: null, expected a string"),
        ({"cmd": "plugin:opener|open_url", "args": {}},
         "invalid args `url` for command `open_url`: command open_url missing required key url"),
        ({"cmd": "plugin:path|basename", "args": {"path": "/a/b.txt", "ext": None}}, None),
    ]
    rows, expected = [], {}
    for cmd, error in commands:
        for shape in shapes:
            request = {"cmd": cmd} if shape is ABSENT else {"cmd": cmd, "args": shape}
            rows.append([len(rows) + 1, request])
            expected[str(len(rows))] = {"ok": False, "error": error}
    for request, error in values:
        rows.append([len(rows) + 1, request])
        expected[str(len(rows))] = {"ok": False, "error": error} if error else \
            {"ok": True, "value": "b.txt"}
    env.service.route(SERVICE, page(script=RAW_REQUESTS % js(rows)))
    profile = Profile(env.temp)
    handlers = DefaultHandlers(profile)
    with Program(env, profile=profile) as run:
        replies = env.service.wait_report("raw", timeout=20)["replies"]
        for number, want in expected.items():
            got = replies.get(number)
            assert got is not None, f"no reply to {rows[int(number) - 1][1]}"
            got = {k: v for k, v in got.items() if k != "id"}
            assert got == want, f"{rows[int(number) - 1][1]}: {got}"
        assert handlers.opened() == [], handlers.opened()
        assert run.close() == 0


# Raw requests past the bounds, written as text with the id first (as the page API writes it):
# each fails its call with a clear error, and the program goes on answering.
HOSTILE = """
const replies = {};
document.addEventListener('tavrel-bridge-reply', (event) => {
  const reply = JSON.parse(event.detail);
  replies[reply.id] = reply;
});
await window.__TAVREL__.event.listen('news', () => {});
const nested = (levels) => '['.repeat(levels) + ']'.repeat(levels);
const texts = {
  900001: '{"id":900001,"cmd":"plugin:event|emit","args":{"event":"news","payload":' +
      nested(48000) + '}}',
  900002: '{"id":900002,"cmd":"plugin:image|new","args":{"rgba":' + nested(48000) +
      ',"width":1,"height":1}}',
  900003: '{"id":900003,"cmd":"plugin:event|emit","args":{"event":"news","payload":"\\\\ud800"}}',
  900004: '{"id":900004,"cmd":"plugin:app|version","args":{"x":"' +
      'a'.repeat(32 * 1024 * 1024) + '"}}',
  900005: '{"id":900005,"cmd":"plugin:app|version","args":{',
  // The character itself rather than its escape, as only a raw request can carry it.
  900006: '{"id":900006,"cmd":"plugin:path|basename","args":{"path":"a\\ud800"}}',
};
for (const text of Object.values(texts)) {
  document.dispatchEvent(new CustomEvent('tavrel-bridge-request', {detail: text}));
}
const deadline = Date.now() + 10000;
while (Object.keys(replies).length < 6 && Date.now() < deadline) await e2e.sleep(20);
const viaApi = {
  surrogate: await e2e.call('plugin:path|basename', {path: 'a\\ud800'}),
  longName: await e2e.call('plugin:app|register_listener', {event: 'e'.repeat(257)}),
  nul: await e2e.call('plugin:image|from_path', {path: '/usr/share/icons/x.png\\u0000.nothing'}),
  after: await e2e.call('plugin:app|version'),
};
e2e.report('hostile', {replies, viaApi});
"""


def test_requests_past_the_bounds_fail_with_a_clear_error_and_the_program_goes_on(env):
    env.service.route(SERVICE, page(script=HOSTILE))
    with Program(env) as run:
        report = env.service.wait_report("hostile", timeout=30)
        deep = "invalid request: arrays and objects nest more than 128 levels deep"
        expected = {
            "900001": deep,
            "900002": deep,
            "900003": "invalid request: a string holds the lone surrogate \\ud800, which has "
                      "no UTF-8 form",
            "900004": "invalid request: the request holds 33554488 bytes, more than the "
                      "33554432 a request may hold",
            "900005": "invalid request: the request is not valid JSON",
            # The engine's conversion of the posted text to UTF-8 does not keep it whole.
            "900006": "invalid request: the request is not valid JSON",
        }
        replies = report["replies"]
        for number, error in expected.items():
            assert replies.get(number) == {"id": int(number), "ok": False, "error": error}, \
                (number, replies.get(number))
        via_api = report["viaApi"]
        assert via_api["surrogate"] == {
            "ok": False, "error": "invoke: the request cannot be sent: a string holds the lone "
                                  "surrogate \\ud800, which has no UTF-8 form"}, via_api
        assert via_api["longName"] == {
            "ok": False, "error": "an app listener name is longer than 256 bytes"}, via_api
        assert via_api["nul"] == {"ok": False, "error": "image paths cannot contain NULs"}, via_api
        assert via_api["after"]["ok"] is True, via_api
        assert run.close() == 0


# Calls made in one task travel to the host together; each is still checked and answered on its
# own, a dropped one (not an object) among them included.
BATCH = """
document.dispatchEvent(new CustomEvent('tavrel-bridge-request', {detail: '[1]'}));
const outcomes = await Promise.all([
  e2e.call('plugin:app|version'),
  e2e.call('plugin:window|set_title', {title: 'x'}),
  e2e.call('plugin:tray|new'),
  e2e.call('plugin:path|basename', {path: '/a/b.txt'}),
]);
const many = await Promise.all(Array.from({length: 500}, (_, i) =>
    e2e.call('plugin:path|basename', {path: '/d/' + i})));
e2e.report('batch', {outcomes, many: many.map((o) => o.value)});
"""


def test_calls_of_one_task_are_each_answered_on_their_own(env):
    env.service.route(SERVICE, page(script=BATCH))
    with Program(env) as run:
        report = env.service.wait_report("batch", timeout=20)
        assert report["outcomes"] == [
            {"ok": True, "value": "0.1.1"},
            {"ok": False, "error": NOT_ALLOWED.format("plugin:window|set_title")},
            {"ok": False, "error": "plugin tray not found"},
            {"ok": True, "value": "b.txt"},
        ], report["outcomes"]
        assert report["many"] == [str(i) for i in range(500)], report["many"][:5]
        assert run.close() == 0
