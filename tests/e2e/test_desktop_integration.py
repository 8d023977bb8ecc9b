"""The program as the desktop meets it: its window carries the class and the icon of its desktop
entry, so the desktop groups the window with the entry and shows one drawing for both; and the
Debian package's program starts from where the package puts it."""

import configparser
import glob
import os
import subprocess

from harness import SERVICE, Skip, page
from program import Program

STARTED_PAGE = page(title="installed", script="e2e.report('started', "
                    "{api: typeof window.__TAVREL__.invoke});")


def desktop_entry(share):
    """(desktop file id, the [Desktop Entry] group) of the one entry under `share`."""
    paths = glob.glob(os.path.join(share, "applications", "*.desktop"))
    assert len(paths) == 1, f"desktop entries under {share}: {paths}"
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(paths[0], encoding="utf-8")
    return os.path.basename(paths[0])[:-len(".desktop")], parser["Desktop Entry"]


def themed_icon_argb(path):
    """The pixels of a PNG as _NET_WM_ICON holds them: one ARGB number each, rows top down."""
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout
    return [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
            for i in range(0, len(rgba), 4)]


def check_window_against_entry(window, share):
    desktop_id, entry = desktop_entry(share)
    # The desktop matches a window to an entry by the class (X11) or the application id
    # (Wayland, which the toolkit takes from the same program name): both are the entry's name.
    assert entry["StartupWMClass"] == desktop_id, dict(entry)
    assert window.xwindow.get_wm_class() == (desktop_id, desktop_id)
    icons = window.icons()
    assert icons, "the window has no _NET_WM_ICON"
    for (width, height), shown in icons.items():
        themed = os.path.join(share, "icons", "hicolor", f"{width}x{height}", "apps",
                              entry["Icon"] + ".png")
        assert os.path.isfile(themed), \
            f"the window's {width}x{height} icon has no themed icon of that size: {themed}"
        expected = themed_icon_argb(themed)
        assert len(shown) == len(expected) == width * height
        # Fully transparent pixels have no colour to compare.
        differing = sum(1 for a, b in zip(shown, expected) if a != b and (a | b) >> 24)
        assert differing == 0, \
            f"{differing} of {width * height} pixels of the window icon differ from {themed}"


def test_window_class_and_icon_are_those_of_the_desktop_entry(env):
    # The entry and the icons that this build installs (build/<preset>/packaging/share).
    share = os.path.join(os.path.dirname(os.path.dirname(env.exe)), "packaging", "share")
    env.service.route(SERVICE, STARTED_PAGE)
    with Program(env) as run:
        assert env.service.wait_report("started") == {"name": "started", "api": "function"}
        check_window_against_entry(run.main_window(), share)
        assert run.close() == 0


def test_installed_package_starts_from_its_path_with_its_engine_module(env):
    if env.package is None:
        raise Skip("the package holds the release build; this run has no package to test")
    root = os.path.join(env.temp, "root")
    subprocess.run(["dpkg-deb", "-x", env.package, root], check=True)
    program = os.path.join(root, "usr", "bin", "tavrel")
    modules = glob.glob(os.path.join(root, "usr", "lib", "**", "tavrel-engine.so"),
                        recursive=True)
    assert len(modules) == 1, f"engine modules in the package: {modules}"
    module = modules[0]
    env.service.route(SERVICE, STARTED_PAGE)
    with Program(env, exe=program, name="installed") as run:
        assert env.service.wait_report("started") == {"name": "started", "api": "function"}
        window = run.main_window()
        assert window.title() == "Tavrel"
        with open(f"/proc/{run.pid}/maps") as maps:
            mapped = {line.split()[-1] for line in maps if line.rstrip().endswith(".so")}
        assert os.path.realpath(module) in mapped, \
            f"the installed engine module is not loaded; modules: {sorted(mapped)}"
        check_window_against_entry(window, os.path.join(root, "usr", "share"))
        assert run.close() == 0
