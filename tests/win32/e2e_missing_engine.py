#!/usr/bin/env python3
"""The Windows program under Wine and Xvfb, as a user without the web engine's runtime meets it:
one dialog titled "Error" with the exact texts; clicking its link hands the download address to
the https handler registered in the prefix (a recorder) and leaves the dialog open; OK ends the
program with status 101 and the fatal report on the standard error stream.

usage: e2e_missing_engine.py BUILD_DIR   (WINEPREFIX and DISPLAY set by the caller)
"""
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ADDRESS = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
TEXT = ("Could not find the WebView2 Runtime.\\n\\nMake sure it is installed or download it from "
        f'<a href="{ADDRESS}">{ADDRESS}</a>\\n\\n'
        "You may have it installed on another user account, but it is not available for this one.\\n")
REPORT = ("thread 'main' failed: Failed to setup app: runtime error: Could not find the webview "
          "runtime, make sure it is installed\n")


# The 64-bit loader itself, which writes nothing of its own to the standard error stream.
WINE = "/usr/lib/wine/wine64"


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def wait_for(condition, what, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit(f"FAIL: timed out waiting for {what}")


def wait_for_quietly(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def main():
    build = Path(sys.argv[1]).resolve()
    helper = build / "win32_test_helper.exe"
    scratch = Path(tempfile.mkdtemp(prefix="tavrel-win32-e2e-"))
    recorded = scratch / "opened.txt"
    controls = scratch / "dialog.txt"
    command = f'"{wine_path(helper)}" record "{wine_path(recorded)}" "%1"'
    # The prefix's classes root: Wine reads URL handlers there, not among the user's classes.
    key = r"HKCR\https\shell\open\command"
    subprocess.run([WINE, "reg", "add", key, "/ve", "/d", command, "/f"], check=True,
                   capture_output=True)

    stderr_file = open(scratch / "stderr.txt", "w+b")
    program = subprocess.Popen([WINE, str(build / "tavrel.exe")], stderr=stderr_file)

    def dialog():
        subprocess.run([WINE, str(helper), "dialog", "Error", wine_path(controls)], check=True)
        lines = controls.read_text(encoding="utf-8").splitlines() if controls.exists() else []
        return [line.split("\t") for line in lines] or None

    found = wait_for(dialog, "the dialog titled Error")
    failures = []
    children = found[1:]
    texts = [child[2] for child in children if child[2]]
    if TEXT not in texts and TEXT.replace("\\n", "\n") not in texts:
        failures.append(f"dialog texts {texts!r}")
    links = [child for child in children if child[0].lower() == "syslink"]
    buttons = [child for child in children if child[0] == "Button" and child[2] == "OK"]
    if len(links) != 1 or len(buttons) != 1:
        raise SystemExit(f"FAIL: controls {children!r}")

    # The link: its address is the last text of the control, near its bottom-left.
    left, top, right, bottom = map(int, links[0][1].split())
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Error$"], capture_output=True,
                             text=True).stdout.split()
    if len(windows) != 1:
        failures.append(f"{len(windows)} windows titled Error on the display")

    def click_at(x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)

    # The link begins a line of its own near the control's left edge, below the first paragraphs:
    # clicks down that edge reach it, and clicks on plain text do nothing.
    # The dialog takes input once it has been shown and painted: wait for its controls' texts.
    time.sleep(1.0)
    for y in range(top + 2, bottom, 5):
        click_at(left + 40, y)
        if wait_for_quietly(recorded.exists, 1.0):
            break
    wait_for(recorded.exists, "the https handler to record the link", timeout=10)
    time.sleep(0.5)
    opened = recorded.read_text().splitlines()
    if opened != [ADDRESS]:
        failures.append(f"handler was asked to open {opened!r}")
    if program.poll() is not None or not dialog():
        failures.append("the dialog closed when its link was clicked")

    left, top, right, bottom = map(int, buttons[0][1].split())
    click_at((left + right) // 2, (top + bottom) // 2)
    try:
        status = program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        program.kill()
        raise SystemExit("FAIL: the program did not end after OK")
    stderr_file.seek(0)
    report = stderr_file.read().decode("utf-8", "replace")
    if status != 101:
        failures.append(f"exit status {status}")
    if report != REPORT:
        failures.append(f"standard error {report!r}")
    subprocess.run([WINE, "reg", "add", key, "/ve", "/d",
                    r'"C:\windows\system32\winebrowser.exe" "%1"', "/f"], capture_output=True)
    for failure in failures:
        print("FAIL:", failure)
    print("missing-engine dialog:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
