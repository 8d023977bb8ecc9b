"""Menu bars a page builds at the largest size it may, and changes of them: the window keeps
answering while they are built and changed, and menus past the bounds are refused with a clear
error."""

from harness import SERVICE, page
from program import Program

# Pings the host over and over until stopped, and tells the longest wait for an answer: the time
# the window did not answer while the toolkit built, changed or laid out the bar.
PROBE = """
const menu = window.__TAVREL__.menu;
const watch = () => {
  let longest = 0;
  let pings = 0;
  let stopped = false;
  const running = (async () => {
    while (!stopped) {
      const sent = performance.now();
      await window.__TAVREL__.invoke('plugin:app|version', {});
      longest = Math.max(longest, performance.now() - sent);
      pings++;
    }
  })();
  return async () => {
    stopped = true;
    await running;
    return {longest: Math.round(longest), pings};
  };
};
const probe = async (ms) => {
  const stop = watch();
  await e2e.sleep(ms);
  return stop();
};
const timed = async (work) => {
  const started = performance.now();
  const value = await work();
  return {ms: Math.round(performance.now() - started), value};
};
// `count` plain items whose texts hold `bytes` bytes each, made all at once.
const items = (count, bytes, prefix) => Promise.all(Array.from({length: count}, (_, i) => {
  const name = prefix + i + ' ';
  return menu.new({kind: 'MenuItem', id: prefix + i,
                   text: name + 'x'.repeat(Math.max(0, bytes - name.length))});
}));
// `count` submenus of `each` items, all texts of 256 bytes, in a new Menu.
const bar = async (id, count, each) => menu.new({kind: 'Menu', id, items: await Promise.all(
    Array.from({length: count}, async (_, s) => menu.new({
      kind: 'Submenu', id: id + s, text: 'Submenu ' + s + ' ' + 'y'.repeat(240),
      items: await items(each, 256, id + s + '-')})))});
"""

# The largest bars a page may show: 4,096 places with texts of 256 bytes, once as 16 submenus of
# 255 items each and once as 256 submenus on the bar itself (the most it may hold), where every
# label is laid out at once.
LARGEST = PROBE + """
const shapes = {};
const tall = await bar('tall', 16, 255);
shapes.tall = await timed(() => menu.setAsWindowMenu(tall));
shapes.tall.probe = await probe(1500);
const wide = await bar('wide', 256, 15);
shapes.wide = await timed(() => menu.setAsWindowMenu(wide));
shapes.wide.probe = await probe(1500);
const further = await menu.new({kind: 'MenuItem', text: 'one too many'});
const [firstOfWide] = await menu.items(wide);
const refusals = {
  own: await e2e.call('plugin:menu|append', {rid: wide.rid, items: [further.rid]}),
  place: await e2e.call('plugin:menu|append', {rid: firstOfWide.rid, items: [further.rid]}),
  text: await e2e.call('plugin:menu|new', {kind: 'MenuItem', text: 'z'.repeat(257)}),
  setText: await e2e.call('plugin:menu|set_text', {rid: further.rid, text: 'z'.repeat(257)}),
  id: await e2e.call('plugin:menu|new', {kind: 'Menu', id: 'i'.repeat(257)}),
};
refusals.after = await e2e.call('plugin:menu|text', {rid: further.rid});
e2e.report('largest', {shapes, refusals});
"""


def test_the_largest_bar_builds_without_freezing_and_a_bigger_one_is_refused(env):
    env.service.route(SERVICE, page(script=LARGEST))
    with Program(env) as run:
        report = env.service.wait_report("largest", timeout=60)
        print("e2e: largest bars:", report["shapes"])
        for shape, figures in report["shapes"].items():
            assert figures["value"] is None, (shape, figures)
            # Each builds and lays out without freezing the window (a bar of long labels once
            # froze it for 13 s and more), and the host answers all the while. The bounds catch a
            # freeze, not a slow machine: the figures are printed above.
            assert figures["ms"] < 5000, (shape, figures)
            assert figures["probe"]["longest"] < 5000, (shape, figures)
        too_many = ("menu `{}` would hold more than 4096 items counting those of its submenus, "
                    "the most a menu may hold")
        text = "a menu item's text holds 257 bytes, more than the 256 it may hold"
        assert report["refusals"] == {
            "own": {"ok": False, "error": "menu `wide` would hold more than 256 items of its own, "
                                          "the most one menu may hold; its submenus may hold more"},
            "place": {"ok": False, "error": too_many.format("wide")},
            "text": {"ok": False, "error": text},
            "setText": {"ok": False, "error": text},
            "id": {"ok": False, "error": "a menu id holds 257 bytes, more than the 256 it may hold"},
            "after": {"ok": True, "value": "one too many"},
        }, report["refusals"]
        # The window stays on the screen at a size it can have.
        width, height = run.main_window().size()
        assert 0 < width <= 4096 and 0 < height <= 4096, (width, height)
        assert run.close() == 0


# Changes of a shown bar of 4,000 items in 40 submenus: 200 accelerator changes, then texts,
# states, inserts and removals; the last accelerator given must work from the keyboard.
CHANGES = PROBE + """
const sub = await Promise.all(Array.from({length: 40}, async (_, s) => menu.new({
  kind: 'Submenu', id: 'sub' + s, text: 'Submenu ' + s, items: await items(99, 24, s + '-')})));
await menu.setAsWindowMenu(await menu.new({kind: 'Menu', id: 'bar', items: sub}));
await probe(300);
const all = (await Promise.all(sub.map((s) => menu.items(s)))).flat();
const activated = [];
await menu.onEvent((event) => {
  activated.push(event.payload);
  e2e.report('activated', {ids: activated});
});
const keys = ['Ctrl+Shift+1', 'Ctrl+Shift+2', 'Ctrl+Shift+3', 'Ctrl+Shift+4'];
const stopWatching = watch();
const accelerators = await timed(async () => {
  for (let i = 0; i < 200; i++) await menu.setAccelerator(all[i * 19], keys[i % 4]);
});
const others = await timed(async () => {
  for (let i = 0; i < 50; i++) {
    await menu.setText(all[i], 'Changed ' + i);
    await menu.setEnabled(all[i + 50], false);
  }
  const extra = await items(50, 24, 'extra');
  await menu.insert(sub[3], extra, 10);
  for (let i = 0; i < 50; i++) await menu.removeAt(sub[3], 10);
});
// The last accelerator given to an item: the item (all[199 * 19]) takes Ctrl+Shift+4, which the
// earlier holders of that key were given too; the test presses it.
await menu.setAccelerator(all[199 * 19], 'Ctrl+K');
e2e.report('changes', {accelerators: accelerators.ms, others: others.ms,
                       target: all[199 * 19].id, total: all.length});
await e2e.gate('stop');
e2e.report('answering', await stopWatching());
"""


def test_changes_of_a_large_bar_touch_only_what_changed(env):
    env.service.route(SERVICE, page(script=CHANGES))
    with Program(env) as run:
        report = env.service.wait_report("changes", timeout=60)
        print("e2e: changes of a bar of 4,000 items:", report)
        assert report["total"] == 3960
        # 200 rebuilds of the whole bar took 66 s, the other changes 15 s; changing one item
        # each time takes milliseconds. The bounds catch rebuilds, not a slow machine.
        assert report["accelerators"] < 15000, report
        assert report["others"] < 7500, report
        window = run.main_window()
        env.screenshot("bar.png")
        window.focus()
        env.x.xdotool("key", "ctrl+k")
        activated = env.service.wait_report("activated", timeout=10)
        assert activated["ids"] == [report["target"]], activated
        env.service.open_gate("stop")
        answering = env.service.wait_report("answering", timeout=10)
        assert answering["longest"] < 5000, answering
        assert run.close() == 0
