#!/usr/bin/python3
"""Runs the end-to-end tests: every `test_*` function of every `test_*.py` beside this file, one
after the other, against one local service and one private X display. Prints one line per test and
"e2e: N passed, N failed"; exits non-zero on any failure.

  run.py --exe build/default/src/tavrel --service https://tavrel.school.example/ \
         --certs build/test-certs --artifacts build/e2e-artifacts [-k SUBSTRING ...]

scripts/e2e.sh runs it inside the namespaces where the test hosts resolve to loopback.
"""

import argparse
import importlib
import os
import shutil
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from harness import SERVICE, Env, Skip, remove_tree  # noqa: E402
from service import Service, ServiceError  # noqa: E402
from xsession import XServer  # noqa: E402


def collect(selected):
    tests = []
    for file_name in sorted(os.listdir(HERE)):
        if not (file_name.startswith("test_") and file_name.endswith(".py")):
            continue
        module = importlib.import_module(file_name[:-3])
        for name, function in vars(module).items():
            if name.startswith("test_") and callable(function):
                full = f"{module.__name__}.{name}"
                if not selected or any(s in full for s in selected):
                    tests.append((full, function))
    return sorted(tests, key=lambda t: (t[0].split(".")[0], t[1].__code__.co_firstlineno))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--service", required=True,
                        help="the service address the program was built with")
    parser.add_argument("--certs", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("-k", action="append", default=[], help="run tests whose name contains")
    parser.add_argument("--keep", action="store_true", help="keep the temporary homes")
    parser.add_argument("--sanitized", action="store_true",
                        help="the program is a sanitized build: its sanitizer reports fail tests")
    parser.add_argument("--label", default="", help="named in the closing line, e.g. asan")
    parser.add_argument("--package", help="the Debian package of this build, for the tests of it")
    options = parser.parse_args()
    closing = f"e2e ({options.label})" if options.label else "e2e"

    if not os.access(options.exe, os.X_OK):
        print(f"e2e: program {options.exe} is missing (run scripts/e2e.sh)")
        print(f"{closing}: 0 passed, 1 failed")
        return 1
    if options.service != SERVICE:
        print(f"e2e: the program serves {options.service}; the tests expect {SERVICE}")
        print(f"{closing}: 0 passed, 1 failed")
        return 1
    artifacts = os.path.abspath(options.artifacts)
    shutil.rmtree(artifacts, ignore_errors=True)
    os.makedirs(artifacts)
    root = tempfile.mkdtemp(prefix="tavrel-e2e-")
    try:
        service = Service(os.path.join(options.certs, "cert.pem"),
                          os.path.join(options.certs, "key.pem")).start()
    except ServiceError as error:
        print(f"e2e: {error}")
        print(f"{closing}: 0 passed, 1 failed")
        return 1
    x = XServer(os.path.join(artifacts, "xvfb.log"))
    env = Env(root, service, x, os.path.abspath(options.exe), artifacts,
              sanitized=options.sanitized,
              package=os.path.abspath(options.package) if options.package else None)

    passed = failed = waiting = skipped = 0
    started = time.monotonic()
    try:
        for name, function in collect(options.k):
            env.begin(name)
            reason = getattr(function, "expected_failure", None)
            t0 = time.monotonic()
            try:
                function(env)
                outcome, detail = "ok", ""
            except Skip as why:
                outcome, detail = "skipped", str(why)
            except Exception:  # a test failure of any kind is reported, then the run goes on
                outcome, detail = "error", traceback.format_exc()
            if env.sanitized:
                found = env.sanitizer_reports()
                if found:
                    outcome = "error"
                    detail += "sanitizer reports in the program's output:\n" + "\n\n".join(found)
            seconds = time.monotonic() - t0
            if outcome == "skipped":
                skipped += 1
                print(f"SKIP {name}: {detail}")
            elif reason is None:
                if outcome == "ok":
                    passed += 1
                    print(f"PASS {name} ({seconds:.1f} s)")
                else:
                    failed += 1
                    print(f"FAIL {name} ({seconds:.1f} s)\n{detail}")
            elif outcome == "ok":
                failed += 1
                print(f"FAIL {name}: passed although marked as waiting for: {reason}; "
                      f"remove the mark")
            else:
                waiting += 1
                last = detail.strip().splitlines()[-1]
                print(f"WAIT {name} (expected to fail until: {reason}): {last}")
            env.save_records()
            env.finish(options.keep)
            sys.stdout.flush()
    finally:
        x.stop()
        service.stop()
        if not options.keep:
            remove_tree(root)
    if waiting:
        print(f"e2e: {waiting} expected to fail (features not yet built)")
    if skipped:
        print(f"e2e: {skipped} skipped (not for this build)")
    print(f"e2e: artifacts in {artifacts}; {time.monotonic() - started:.0f} s")
    print(f"{closing}: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
