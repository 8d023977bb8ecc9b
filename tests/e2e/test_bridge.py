"""The page-to-host bridge under attack from frames, from racing navigations and from forged
claims, and in ordinary use across navigations."""

import time

from desktop import DefaultHandlers
from harness import SERVICE, SIBLING_HOST, UNRELATED_HOST, js, page
from program import Profile, Program, wait_until
from service import NO_ANSWER, Page
from test_policy import GRANTED_IDS

# Captures the key that the page API puts on this document's own requests.
CAPTURE_KEY = """
const captured = new Promise((resolve) => {
  document.addEventListener('tavrel-bridge-request', function grab(event) {
    document.removeEventListener('tavrel-bridge-request', grab);
    resolve(JSON.parse(event.detail).key);
  });
});
await e2e.call('plugin:app|version');
const key = await captured;
"""

# A frame that, once the top page hands it the key, tries every granted command through whatever
# it can reach: the page API (if it has one) and raw requests dispatched like the page API's.
FRAME = """
window.addEventListener('message', async (message) => {
  const {key, ids, frame} = message.data;
  const argsFor = (id) => id === 'plugin:event|emit' ? {event: 'frame-was-here', payload: {frame}}
      : id === 'plugin:opener|open_url' ? {url: 'https://other.school.localhost/from-' + frame}
      : {};
  const replies = [];
  document.addEventListener('tavrel-bridge-reply', (event) => replies.push(String(event.detail)));
  const seen = {api: typeof window.__TAVREL__, webkit: typeof window.webkit};
  let n = 1;
  for (const id of ids) {
    document.dispatchEvent(new CustomEvent('tavrel-bridge-request', {
      detail: JSON.stringify({key, cmd: id, args: argsFor(id), id: 800000 + n++})}));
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

FRAMES_TOP = CAPTURE_KEY + """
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
  frame.contentWindow.postMessage({key, ids: %s, frame: frame.name}, '*');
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
                                   {url: 'https://other.school.localhost/race-' + n}), round, 'open');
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
location.href = 'https://app.school.localhost/landed';
for (let n = 0; n < 10; n++) fire(n, 200);
for (let n = 10; n < 20; n++) setTimeout(() => fire(n, 200), 0);
Promise.resolve().then(() => fire(20, 200));
let next = 21;
setInterval(() => fire(next++, 0), 3);
"""

LANDED = """
const control = await e2e.call('plugin:opener|open_url', {url: 'https://other.school.localhost/control'});
e2e.report('landed', {control});
"""

# How long the service holds back its answer to the navigation the unrelated page starts.
NAVIGATION_PENDING = 2.0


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
            assert after, f"no round sent after the load failed was answered ({len(late)} before)"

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
    _race(env, answered=False)


FORGED = CAPTURE_KEY + """
// Lies the page can tell: a claimed URL in the request, and a forged document.URL.
Object.defineProperty(Document.prototype, 'URL', {get: () => 'https://app.school.localhost/'});
Object.defineProperty(document, 'URL', {get: () => 'https://app.school.localhost/'});
const replies = {};
document.addEventListener('tavrel-bridge-reply', (event) => {
  const reply = JSON.parse(event.detail);
  replies[reply.id] = reply;
});
const claims = {url: 'https://app.school.localhost/', origin: 'https://app.school.localhost',
                page: 'https://app.school.localhost/', local: true};
const send = (cmd, id, extra) => document.dispatchEvent(new CustomEvent('tavrel-bridge-request',
    {detail: JSON.stringify(Object.assign({key, cmd, args: Object.assign({}, claims), id}, extra))}));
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
