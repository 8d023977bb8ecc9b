"""What every end-to-end test gets: the service, the display, the program paths, artifacts, and a
small script library that pages use to call the host and report what they saw."""

import json
import os
import shutil
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The tests run the program that users get, with its compiled-in address; scripts/e2e.sh resolves
# these hosts to the local service and makes the system trust the service's certificate.
SERVICE = "https://tavrel.school.example/"
SERVICE_HOST = "tavrel.school.example"
SIBLING_HOST = "other.school.example"  # another host under the service's parent domain
UNRELATED_HOST = "unrelated.localhost"  # also a name the engine resolves to loopback by itself
TEST_HOSTS = (SERVICE_HOST, SIBLING_HOST, UNRELATED_HOST)
APP_IDENTIFIER = "com.tavrel.school"  # "com" + the first two labels of the service's host

# Loaded first in the pages' <head>. `e2e.call` never throws: it resolves with {ok, value} or
# {ok: false, error}, where error is the rejection value if it is a string and a marked
# description otherwise, so that a wrong wire form shows up in the assertion.
PAGE_LIBRARY = r"""
window.e2e = (() => {
  // This is the page's first script: what it finds here was put in place before any of the page's.
  const atFirstScript = {api: typeof window.__TAVREL__,
                         invoke: typeof (window.__TAVREL__ && window.__TAVREL__.invoke)};
  const describe = (e) => (typeof e === 'string') ? e : ('(not a string) ' + String(e && e.message || e));
  const report = (name, data) => fetch('/report', {
    method: 'POST', keepalive: true, headers: {'Content-Type': 'application/json'},
    body: JSON.stringify(Object.assign({name}, data || {}))});
  const call = async (cmd, args) => {
    try {
      const value = await window.__TAVREL__.invoke(cmd, args === undefined ? {} : args);
      return {ok: true, value: value === undefined ? '(undefined)' : value};
    } catch (e) {
      return {ok: false, error: describe(e)};
    }
  };
  // Resolves with the promise's outcome, or with {settled: false} after `ms` milliseconds.
  const within = (promise, ms) => Promise.race([
    promise.then((value) => ({settled: true, ok: true, value}),
                 (e) => ({settled: true, ok: false, error: describe(e)})),
    new Promise((resolve) => setTimeout(() => resolve({settled: false}), ms))]);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // Waits until the test opens the gate of this name (Service.open_gate).
  const gate = async (name) => {
    while (!(await (await fetch('/gate?' + encodeURIComponent(name))).json()).open) await sleep(50);
  };
  window.addEventListener('error', (e) => report('page-error', {message: String(e.message)}));
  return {report, call, within, sleep, gate, describe, atFirstScript};
})();
"""


def page(body="", script="", head="", title="e2e page"):
    """An HTML page with the library in <head>; `script` runs as a module-free async function."""
    wrapped = ""
    if script:
        wrapped = ("<script>(async () => {\ntry {\n" + script +
                   "\n} catch (e) { e2e.report('script-error', {message: e2e.describe(e)}); }\n"
                   "})();</script>")
    return (f"<!doctype html><html><head><meta charset='utf-8'><title>{title}</title>"
            f"<script>{PAGE_LIBRARY}</script>{head}</head><body>{body}{wrapped}</body></html>")


def js(value):
    """A Python value as a JavaScript literal."""
    return json.dumps(value)


def remove_tree(path):
    """Removes a folder that the engine's processes, ending just now, may still be writing to."""
    for _ in range(10):
        shutil.rmtree(path, ignore_errors=True)
        if not os.path.exists(path):
            return True
        time.sleep(0.3)
    print(f"e2e: could not remove {path}")
    return False


class ExpectedFailure:
    def __init__(self, reason):
        self.reason = reason

    def __call__(self, function):
        function.expected_failure = self.reason
        return function


def expected_failure(reason):
    """Marks a test whose feature has not landed yet; an unexpected pass counts as a failure, so
    the mark cannot outlive the wait."""
    return ExpectedFailure(reason)


class Skip(Exception):
    """Raised by a test that does not apply to this run; the runner reports it with the reason."""


class Env:
    def __init__(self, root, service, x, exe, artifacts, sanitized=False, package=None):
        self.root = root
        # The Debian package made from the release build, when this run has one to test.
        self.package = package
        # The programs are a sanitized build: they run with the sanitizers' options, and a
        # sanitizer report in what they write fails the test that ran them.
        self.sanitized = sanitized
        self.programs = []
        self.service = service
        self.x = x
        self.exe = exe
        self.artifacts = artifacts
        self.test_name = "session"
        self.temp = None

    def begin(self, test_name):
        self.test_name = test_name
        self.temp = tempfile.mkdtemp(prefix=test_name + "-", dir=self.root)
        self.started = time.monotonic()
        self.programs = []
        self.service.reset()

    def sanitizer_reports(self):
        """The sanitizer reports of every program this test ran, each headed by the run's name;
        the programs still running are ended first, so that their exit checks have run."""
        import sanitizers
        found = []
        for program in self.programs:
            program.end()
            for text in program.sanitizer_output():
                found += [f"[{program.name}] {r}" for r in sanitizers.reports(text)]
        return found

    def finish(self, keep):
        if self.temp and not keep:
            remove_tree(self.temp)

    def save_records(self):
        """Keeps what the service saw during the test beside the test's other artifacts."""
        records = {
            "requests": [{"url": r.url, "method": r.method, "cookies": r.cookies,
                          "time": round(r.time - self.started, 3)}
                         for r in self.service.requests],
            "reports": [{"from": f"{r.scheme}://{r.host}", "data": r.data}
                        for r in self.service.reports],
        }
        with open(self.artifact("service.json"), "w") as out:
            json.dump(records, out, indent=1, ensure_ascii=False)

    def artifact(self, name):
        folder = os.path.join(self.artifacts, self.test_name)
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, name)

    def screenshot(self, name):
        return self.x.screenshot(self.artifact(name))
