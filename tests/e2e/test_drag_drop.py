"""Files dragged onto the window from another program reach the page as host events."""

import os
import subprocess
import sys
import time

from harness import SERVICE, page
from program import Profile, Program

HERE = os.path.dirname(os.path.abspath(__file__))

DRAG_EVENTS = """
const seen = [];
for (const name of ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave']) {
  await window.__TAVREL__.event.listen('tavrel://' + name,
      (event) => seen.push({event: name, payload: event.payload}));
}
e2e.report('listening');
while (!seen.some((e) => e.event === 'drag-drop')) await e2e.sleep(50);
await e2e.sleep(300);
e2e.report('first-drag', {seen: seen.splice(0)});
while (!seen.some((e) => e.event === 'drag-leave')) await e2e.sleep(50);
await e2e.sleep(300);
e2e.report('second-drag', {seen: seen.splice(0)});
"""


def drag(x_server, start, path):
    """Presses the first button at `start`, moves through `path` and releases at its end."""
    xd = x_server.xdotool
    x_server.move_pointer(*start)
    xd("mousedown", 1)
    previous = start
    for point in path:
        # Small steps, as a hand would move, so that both programs see motion on the way.
        for step in range(1, 9):
            x = previous[0] + (point[0] - previous[0]) * step // 8
            y = previous[1] + (point[1] - previous[1]) * step // 8
            xd("mousemove", x, y)
            time.sleep(0.02)
        previous = point
        time.sleep(0.3)
    xd("mouseup", 1)


def test_files_dropped_on_the_window_reach_the_page(env):
    profile = Profile(env.temp)
    files = [os.path.join(profile.home, name) for name in ("roster.csv", "Ana Duarte.txt")]
    for path in files:
        open(path, "w").close()
    env.service.route(SERVICE, page(script=DRAG_EVENTS))
    with Program(env, profile=profile) as run:
        env.service.wait_report("listening")
        window = run.main_window()
        wx, wy, width, height = window.geometry()
        source = subprocess.Popen([sys.executable, os.path.join(HERE, "drag_source.py"), *files],
                                  env={**os.environ, "DISPLAY": env.x.name, "NO_AT_BRIDGE": "1"},
                                  stdout=subprocess.PIPE, text=True, start_new_session=True)
        try:
            ready = source.stdout.readline().split()
            assert ready and ready[0] == "ready", f"the drag source did not start: {ready}"
            start = (int(ready[1]), int(ready[2]))
            drop_at = (wx + 400, wy + 300)
            drag(env.x, start, [(start[0] + 30, start[1] + 30), (wx + 200, wy + 200), drop_at])
            first = env.service.wait_report("first-drag")["seen"]
            drag(env.x, start, [(start[0] + 30, start[1] + 30), (wx + 300, wy + 300),
                                (wx + 300, wy + height + 60)])
            second = env.service.wait_report("second-drag")["seen"]
        finally:
            source.terminate()
            source.wait(10)
        names = [e["event"] for e in first]
        assert names[0] == "drag-enter" and names[-1] == "drag-drop", names
        assert "drag-over" in names and "drag-leave" not in names, names
        enter, drop = first[0]["payload"], first[-1]["payload"]
        assert enter["paths"] == files, enter
        assert drop["paths"] == files, drop
        assert (drop["position"]["x"], drop["position"]["y"]) == (400, 300), drop
        names = [e["event"] for e in second]
        assert names[0] == "drag-enter" and names[-1] == "drag-leave", names
        assert "drag-drop" not in names, names
        assert run.close() == 0
