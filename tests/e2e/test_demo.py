"""The demo: tavrel-demo against the demo service (demo/), as scripts/run.sh starts them, in the
namespaces' network, which reaches nothing but loopback."""

import importlib.util
import json
import os
import subprocess
import threading
import urllib.parse

from desktop import DefaultHandlers, FileManager
from harness import APP_IDENTIFIER, REPO
from program import Profile, Program, SessionBus, wait_until
from xsession import SCREEN, DragSource


def load_demo_service():
    """demo/service.py, the very service scripts/run.sh starts (named apart from ours)."""
    spec = importlib.util.spec_from_file_location("demo_service",
                                                  os.path.join(REPO, "demo", "service.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


demo_service = load_demo_service()

DEMO_TITLE = "Tavrel Demo"
DEMO_IDENTIFIER = "com.tavrel.demo"  # "com" + the first two labels of tavrel.demo.localhost

# Added to the demo's page by the test's copy of the service: whenever the page changes, it posts
# what the page shows, as text, so that the test reads the page itself rather than the host's
# answers; with it, where the links and buttons are. Once the page is complete and painted, it says
# so.
OBSERVER = """<script>
(() => {
  const ids = ['app-name', 'app-version', 'app-identifier', 'window-size', 'window-position',
               'reveal-result'];
  const shown = {painted: false};
  let last = '';
  const post = () => {
    for (const id of ids) shown[id] = document.getElementById(id).textContent;
    shown.dropped = [...document.querySelectorAll('#dropped li')]
        .map((item) => item.firstChild.textContent);
    shown.refusals = [...document.querySelectorAll('#refusals tr')]
        .map((row) => [...row.cells].map((cell) => cell.textContent));
    shown.at = {};
    for (const element of document.querySelectorAll('a, button')) {
      const r = element.getBoundingClientRect();
      shown.at[element.id || element.getAttribute('href')] = [r.left + r.width / 2,
                                                               r.top + r.height / 2];
    }
    const text = JSON.stringify(shown);
    if (text !== last) {
      last = text;
      fetch('/shown', {method: 'POST', body: text});
    }
  };
  new MutationObserver(post).observe(document.documentElement,
      {subtree: true, childList: true, characterData: true, attributes: true});
  new MutationObserver(() => requestAnimationFrame(() => requestAnimationFrame(() => {
    shown.painted = true;
    post();
  }))).observe(document.body, {attributes: true, attributeFilter: ['data-ready']});
  post();
})();
</script>"""


class ObservedDemo(demo_service.DemoHandler):
    """The demo service with the observer in its page, keeping what the page posts."""

    shown = []
    changed = threading.Condition()

    def do_GET(self):
        if self.path != "/" or not self._ours():
            return super().do_GET()
        with open(os.path.join(demo_service.SITE, "index.html"), encoding="utf-8") as page:
            body = page.read().replace("</body>", OBSERVER + "</body>").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        data = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        with self.changed:
            self.shown.append(data)
            self.changed.notify_all()
        self.send_response(204)
        self.end_headers()


def wait_shown(predicate, what, timeout=20):
    """The latest state the page posted, once `predicate` holds for it."""
    with ObservedDemo.changed:
        if ObservedDemo.changed.wait_for(
                lambda: ObservedDemo.shown and predicate(ObservedDemo.shown[-1]), timeout):
            return ObservedDemo.shown[-1]
    last = ObservedDemo.shown[-1] if ObservedDemo.shown else None
    raise AssertionError(f"timed out after {timeout} s waiting for the page to show {what}; "
                         f"it shows {last}")


def demo_program(env):
    folder = os.path.dirname(env.exe)
    with open(os.path.join(folder, "tavrel-demo.address")) as text:
        return os.path.join(folder, "tavrel-demo"), text.read().strip()


def crop(shot, geometry, path):
    x, y, width, height = geometry
    subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                   check=True, timeout=30)
    return path


REFUSALS = [
    ['invoke("plugin:window|set_title")', "Command plugin:window|set_title not allowed by ACL"],
    ['opener.openPath("/")', "Command plugin:opener|open_path not allowed by ACL"],
    ['opener.openUrl("ftp://example.org/")', "Not allowed to open url ftp://example.org/"],
    ['opener.openUrl("https://example.org/", "firefox")',
     "Not allowed to open url https://example.org/ with firefox"],
    ['invoke("plugin:tray|new")', "plugin tray not found"],
]


def test_demo_shows_the_program_at_work_on_its_own_service(env):
    exe, address = demo_program(env)
    ObservedDemo.shown = []
    servers = demo_service.serve(address, ObservedDemo)
    profile = Profile(env.temp)
    handlers = DefaultHandlers(profile)
    bus = SessionBus()
    manager = FileManager(bus, os.path.join(env.temp, "file-manager.log"))
    try:
        with Program(env, exe=exe, profile=profile, bus=bus, name="demo") as run:
            window = env.x.wait_window(pid=run.pid, title=DEMO_TITLE, process=run.process)
            x, y = (SCREEN[0] - 1200) // 2, (SCREEN[1] - 820) // 2
            shown = wait_shown(lambda s: s["painted"], "its values, complete and painted")
            assert (shown["app-name"], shown["app-version"], shown["app-identifier"]) == \
                (DEMO_TITLE, "0.1.1", DEMO_IDENTIFIER), shown
            assert shown["window-size"] == "1200 × 820", shown
            assert window.geometry() == (x, y, 1200, 820), window.geometry()
            assert shown["window-position"] == f"{x}, {y}", shown
            assert shown["refusals"] == REFUSALS, shown["refusals"]
            crop(env.screenshot("demo-screen.png"), window.geometry(),
                 env.artifact("demo-window.png"))

            # The size and position follow the window's events.
            window.resize(1000, 700)
            wait_shown(lambda s: s["window-size"] == "1000 × 700", "the new size")
            env.x.xdotool("windowmove", "--sync", window.id, 200, 150)
            wait_shown(lambda s: s["window-position"] == "200, 150", "the new position")

            # Files dragged onto the window from another program are listed.
            files = [os.path.join(profile.home, name) for name in ("roster.csv", "Ana Duarte.txt")]
            for path in files:
                open(path, "w").close()
            wx, wy, width, height = window.geometry()
            with DragSource(env.x, files) as source:
                source.drag_to((wx + 200, wy + 200), (wx + width // 2, wy + height // 2))
                wait_shown(lambda s: s["dropped"] == files, "the dropped files")

            # The links go to the default browser, mail client and dialler; the button asks the
            # file manager to show the demo's own profile folder.
            at = wait_shown(lambda s: "reveal-profile" in s["at"], "its buttons")["at"]
            expected = [("browser", "https://example.org/"),
                        ("mail", "mailto:teacher@example.org?subject=Hello"),
                        ("dialler", "tel:+15550100")]
            for count, (kind, link) in enumerate(expected, 1):
                window.click(*at[link])
                wait_until(lambda: len(handlers.opened()) >= count, 10, f"the {kind} to start")
            assert handlers.opened() == expected, handlers.opened()
            window.click(*at["reveal-profile"])
            folder = os.path.join(profile.data, DEMO_IDENTIFIER)
            calls = manager.wait_calls(1)
            assert [(c["method"], c["uris"]) for c in calls] == \
                [("ShowItems", ["file://" + urllib.parse.quote(folder)])], calls
            wait_shown(lambda s: s["reveal-result"] ==
                       f"Asked the file manager to show {folder}", "the reveal's result")

            window.close()
            assert run.wait_exit() == 0
        # Its own profile, apart from the real program's.
        assert os.path.isdir(folder) and os.listdir(folder), folder
        assert not os.path.exists(os.path.join(profile.data, APP_IDENTIFIER))
    finally:
        manager.stop()
        bus.stop()
        for server in servers:
            server.shutdown()
            server.server_close()
