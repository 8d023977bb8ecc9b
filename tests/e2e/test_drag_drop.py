"""Files dragged onto the window from another program reach the page as host events."""

import os

from harness import SERVICE, page
from program import Profile, Program
from xsession import DragSource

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
        with DragSource(env.x, files) as source:
            source.drag_to((wx + 200, wy + 200), (wx + 400, wy + 300))
            first = env.service.wait_report("first-drag")["seen"]
            source.drag_to((wx + 300, wy + 300), (wx + 300, wy + height + 60))
            second = env.service.wait_report("second-drag")["seen"]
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
