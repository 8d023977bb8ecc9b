"""What the pages may ask of the host, decided by where the page comes from, in the real window."""

from harness import APP_IDENTIFIER, SERVICE, SIBLING_HOST, UNRELATED_HOST, js, page
from program import Program, wait_until
from xsession import XServer

# The commands the window's pages are granted, by short family name.
GRANTED = {
    "app": ["bundle_type", "identifier", "name", "register_listener", "remove_listener",
            "supports_multiple_windows", "shell_version", "version"],
    "event": ["emit", "emit_to", "listen", "unlisten"],
    "image": ["from_bytes", "from_path", "new", "rgba", "size"],
    "menu": ["append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
             "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
             "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
             "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
             "set_text", "text"],
    "opener": ["open_url", "reveal_item_in_dir"],
    "path": ["basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
             "resolve_directory"],
    "resources": ["close"],
    "tray": ["get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
             "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
             "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"],
    "webview": ["get_all_webviews", "internal_toggle_devtools", "webview_position",
                "webview_size"],
    "window": ["activity_name", "available_monitors", "current_monitor", "cursor_position",
               "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
               "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
               "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
               "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
               "outer_position", "outer_size", "primary_monitor", "scale_factor",
               "scene_identifier", "theme", "title"],
}
GRANTED_IDS = [f"plugin:{family}|{command}" for family, commands in GRANTED.items()
               for command in commands]
assert len(GRANTED_IDS) == 94
# Granted, but with a visible effect on the window even when called without arguments.
SWEEP_IDS = [i for i in GRANTED_IDS if i != "plugin:window|internal_toggle_maximize"]


def not_allowed(identifier):
    return f"Command {identifier} not allowed by ACL"


# Calls each [identifier, args] of `calls` in turn and reports the outcomes under `name`; then goes
# on to `next` (if any).
CALLS = """
const calls = %s;
const results = [];
for (const [cmd, args] of calls) results.push([cmd, await e2e.call(cmd, args)]);
await e2e.report(%s, {url: location.href, results});
const next = %s;
if (next) location.href = next;
"""


def calls_page(name, calls, next_url=None):
    return page(script=CALLS % (js(calls), js(name), js(next_url)))


def results_of(report):
    return {cmd: outcome for cmd, outcome in report["results"]}


def test_local_page_gets_answers_and_fixed_refusals(env):
    table = [
        ("plugin:window|title", {}, {"ok": True, "value": "Tavrel"}),
        ("plugin:app|name", {}, {"ok": True, "value": "Tavrel"}),
        ("plugin:app|version", {}, {"ok": True, "value": "0.1.1"}),
        ("plugin:app|identifier", {}, {"ok": True, "value": APP_IDENTIFIER}),
        ("plugin:window|set_title", {"title": "Hijacked"},
         {"ok": False, "error": not_allowed("plugin:window|set_title")}),
        ("plugin:window|set_size", {"value": {"Logical": {"width": 400, "height": 600}}},
         {"ok": False, "error": not_allowed("plugin:window|set_size")}),
        ("plugin:window|close", {}, {"ok": False, "error": not_allowed("plugin:window|close")}),
        ("plugin:opener|open_path", {"path": "/tmp"},
         {"ok": False, "error": not_allowed("plugin:opener|open_path")}),
        ("plugin:tray|new", {}, {"ok": False, "error": "plugin tray not found"}),
        ("plugin:window|Title", {}, {"ok": False, "error": not_allowed("plugin:window|Title")}),
        ("plugin:nosuch|thing", {}, {"ok": False, "error": not_allowed("plugin:nosuch|thing")}),
        ("roll_call", {}, {"ok": False, "error": "Command roll_call not found"}),
        ("PLUGIN:window|title", {}, {"ok": False, "error": "Command PLUGIN:window|title not found"}),
    ]
    env.service.route(SERVICE, calls_page("local", [[c, a] for c, a, _ in table]))
    with Program(env) as run:
        report = env.service.wait_report("local")
        results = results_of(report)
        for identifier, _, expected in table:
            assert results[identifier] == expected, (identifier, results[identifier])
        window = run.main_window()
        assert window.title() == "Tavrel", "a refused set_title changed the title"
        assert window.size() == (1200, 820), "a refused set_size changed the size"
        assert run.running(), "a refused close closed the window"
        assert run.close() == 0


def test_every_granted_command_passes_the_table_for_local_and_sibling_pages(env):
    sibling = f"https://{SIBLING_HOST}/classes/3b?term=2#roster"
    env.service.route(SERVICE, calls_page("local", [[i, {}] for i in SWEEP_IDS], sibling))
    env.service.route(f"https://{SIBLING_HOST}/classes/3b",
                      calls_page("sibling", [[i, {}] for i in SWEEP_IDS] +
                                 [["plugin:window|title", {}], ["roll_call", {}],
                                  ["plugin:window|set_title", {"title": "x"}]]))
    with Program(env) as run:
        local = results_of(env.service.wait_report("local"))
        sibling_report = env.service.wait_report("sibling")
        remote = results_of(sibling_report)
        assert sibling_report["url"] == sibling
        for name, results in (("local", local), ("sibling", remote)):
            refused = [i for i in SWEEP_IDS if results[i].get("error") == not_allowed(i)]
            assert not refused, f"{name} page refused granted commands: {refused}"
            assert results["plugin:tray|new"] == {"ok": False, "error": "plugin tray not found"}
        assert remote["plugin:window|title"] == {"ok": True, "value": "Tavrel"}
        assert remote["roll_call"] == {"ok": False, "error": not_allowed("roll_call")}
        assert remote["plugin:window|set_title"]["error"] == not_allowed("plugin:window|set_title")
        assert run.close() == 0


def test_pages_outside_the_service_domain_or_without_https_are_refused_everything(env):
    # Each page reports, then sends the window on to the next: the same host over plain http, the
    # service's own host over plain http, and an unrelated host over https.
    chain = [f"http://{SIBLING_HOST}/", "http://app.school.localhost/",
             f"https://{UNRELATED_HOST}/"]
    env.service.route(SERVICE, page(script=f"location.href = {js(chain[0])};"))
    for index, url in enumerate(chain):
        following = chain[index + 1] if index + 1 < len(chain) else None
        env.service.route(url, calls_page(url, [[i, {}] for i in GRANTED_IDS] +
                                          [["roll_call", {}]], following))
    with Program(env) as run:
        for url in chain:
            report = env.service.wait_report(url)
            assert report["url"] == url
            results = results_of(report)
            wrong = {i: results[i] for i in GRANTED_IDS + ["roll_call"]
                     if results[i] != {"ok": False, "error": not_allowed(i)}}
            assert not wrong, f"{url}: not refused as expected: {wrong}"
        window = run.main_window()
        assert window.size() == (1200, 820), "a refused toggle_maximize changed the window"
        assert run.close() == 0


WINDOW_QUERIES = """
const ask = async (cmd, args) => {
  const outcome = await e2e.call(cmd, args);
  if (!outcome.ok) throw new Error(cmd + ' failed: ' + outcome.error);
  return outcome.value;
};
const queries = async () => ({
  inner: await ask('plugin:window|inner_size'),
  outer: await ask('plugin:window|outer_size'),
  position: await ask('plugin:window|inner_position'),
  scale: await ask('plugin:window|scale_factor'),
  flags: {
    resizable: await ask('plugin:window|is_resizable'),
    decorated: await ask('plugin:window|is_decorated'),
    maximized: await ask('plugin:window|is_maximized'),
    fullscreen: await ask('plugin:window|is_fullscreen'),
    visible: await ask('plugin:window|is_visible'),
    minimized: await ask('plugin:window|is_minimized'),
    closable: await ask('plugin:window|is_closable'),
  },
  monitor: await ask('plugin:window|current_monitor'),
  webview: await ask('plugin:webview|webview_size'),
  inner_width_seen_by_page: window.innerWidth,
});
await e2e.report('before', await queries());
let resized = null;
await window.__TAVREL__.event.listen('tavrel://resize', (event) => { resized = event.payload; });
await e2e.report('listening');
while (!resized || resized.width !== 900) await e2e.sleep(50);
await e2e.report('after', Object.assign(await queries(), {event: resized}));
"""


def test_window_queries_agree_with_the_real_window(env):
    env.service.route(SERVICE, page(script=WINDOW_QUERIES))
    with Program(env) as run:
        window = run.main_window()
        before = env.service.wait_report("before")
        x, y, width, height = window.geometry()
        assert (before["inner"]["width"], before["inner"]["height"]) == (width, height), before
        assert before["inner"]["physical"] == {"width": width, "height": height}
        assert before["scale"] == 1
        assert (before["position"]["x"], before["position"]["y"]) == (x, y), before["position"]
        assert before["flags"] == {"resizable": True, "decorated": True, "maximized": False,
                                   "fullscreen": False, "visible": True, "minimized": False,
                                   "closable": True}, before["flags"]
        assert (before["monitor"]["size"]["width"], before["monitor"]["size"]["height"]) == \
            (1920, 1080), before["monitor"]
        assert (before["webview"]["width"], before["webview"]["height"]) == (width, height)
        assert before["inner_width_seen_by_page"] == width

        env.service.wait_report("listening")
        window.resize(900, 700)
        after = env.service.wait_report("after")
        assert window.size() == (900, 700)
        assert (after["inner"]["width"], after["inner"]["height"]) == (900, 700), after["inner"]
        assert (after["event"]["width"], after["event"]["height"]) == (900, 700), after["event"]
        assert after["inner_width_seen_by_page"] == 900
        assert run.close() == 0


EVENTS = """
const got = [];
const stop = await window.__TAVREL__.event.listen('roll-call/saved', (e) => got.push(e.payload));
await window.__TAVREL__.event.emit('roll-call/saved', {present: 27, absent: ['Chen Li']});
await window.__TAVREL__.event.emitTo('main', 'roll-call/saved', {to: 'main'});
await window.__TAVREL__.event.emitTo('elsewhere', 'roll-call/saved', {to: 'elsewhere'});
const deadline = Date.now() + 3000;
while (got.length < 2 && Date.now() < deadline) await e2e.sleep(20);
await e2e.sleep(300);
await stop();
await window.__TAVREL__.event.emit('roll-call/saved', {after: 'unlisten'});
await e2e.sleep(300);
e2e.report('events', {got});
"""


def test_an_emitted_event_reaches_the_pages_listener(env):
    env.service.route(SERVICE, page(script=EVENTS))
    with Program(env) as run:
        got = env.service.wait_report("events")["got"]
        assert got == [{"present": 27, "absent": ["Chen Li"]}, {"to": "main"}], got
        assert run.close() == 0


def test_bad_requests_get_errors_and_leave_the_program_running(env):
    env.service.route(SERVICE, page(script="""
        const bad = [];
        bad.push(await e2e.call('plugin:window|title', 'not an object'));
        bad.push(await e2e.call('plugin:event|emit', {event: 'no spaces allowed'}));
        bad.push(await e2e.call('plugin:opener|open_url', {url: 42}));
        document.dispatchEvent(new CustomEvent('tavrel-bridge-request', {detail: '{not json'}));
        document.dispatchEvent(new CustomEvent('tavrel-bridge-request', {detail: 7}));
        const still = await e2e.within(window.__TAVREL__.invoke('plugin:window|title', {}), 3000);
        e2e.report('bad-input', {bad, still});"""))
    with Program(env) as run:
        report = env.service.wait_report("bad-input")
        assert all(not outcome["ok"] and outcome["error"] for outcome in report["bad"]), report
        assert report["bad"][2]["error"].startswith(
            "invalid args `url` for command `open_url`: "), report["bad"][2]
        assert report["still"] == {"settled": True, "ok": True, "value": "Tavrel"}, report
        wait_until(run.running, 1, "the program to keep running")
        assert run.close() == 0


SCALED_QUERIES = """
const ask = async (cmd) => {
  const outcome = await e2e.call(cmd);
  if (!outcome.ok) throw new Error(cmd + ' failed: ' + outcome.error);
  return outcome.value;
};
e2e.report('scaled', {inner: await ask('plugin:window|inner_size'),
                      scale: await ask('plugin:window|scale_factor'),
                      page: {width: innerWidth, height: innerHeight, ratio: devicePixelRatio}});
"""


def test_sizes_are_logical_pixels_on_a_scaled_display(env):
    # The toolkit's own scale setting doubles every logical pixel on the screen.
    big = XServer(env.artifact("xvfb-scaled.log"), size=(2800, 1800))
    screen, env.x = env.x, big
    try:
        env.service.route(SERVICE, page(script=SCALED_QUERIES))
        with Program(env, extra_env={"GDK_SCALE": "2"}) as run:
            report = env.service.wait_report("scaled")
            window = run.main_window()
            x, y, width, height = window.geometry()
            assert (width, height) == (2400, 1640), window.geometry()
            assert (x, y) == ((2800 - 2400) // 2, (1800 - 1640) // 2), "not centred"
            hints = window.normal_hints()
            assert (hints.min_width, hints.min_height) == (760, 1120), hints
            assert report["scale"] == 2, report
            inner = report["inner"]
            assert (inner["width"], inner["height"]) == (1200, 820), inner
            assert inner["physical"] == {"width": 2400, "height": 1640}, inner
            assert report["page"] == {"width": 1200, "height": 820, "ratio": 2}, report
            assert run.close() == 0
    finally:
        env.x = screen
        big.stop()
