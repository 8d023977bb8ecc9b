"""Starting the program under test in a private home, on a private session bus, and ending it."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
import time

import sanitizers

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Profile:
    """A fresh home with its own XDG folders; reuse one for several runs to keep the profile."""

    def __init__(self, root):
        self.home = tempfile.mkdtemp(prefix="home-", dir=root)
        self.data = os.path.join(self.home, ".local", "share")
        self.config = os.path.join(self.home, ".config")
        self.cache = os.path.join(self.home, ".cache")
        self.runtime = os.path.join(self.home, "runtime")
        for folder in (self.data, self.config, self.cache):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)

    def environment(self):
        return {
            "HOME": self.home,
            "XDG_DATA_HOME": self.data,
            "XDG_CONFIG_HOME": self.config,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
        }


class SessionBus:
    """A private D-Bus session bus with nothing activatable on it."""

    def __init__(self):
        # A socket path has at most 107 bytes, so the bus lives in a short folder of its own.
        self.folder = folder = tempfile.mkdtemp(prefix="bus-", dir="/tmp")
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG.format(dir=folder))
        self.process = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            start_new_session=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


class Program:
    """One run of the program. Use as a context manager: whatever still runs is ended on exit."""

    def __init__(self, env, exe=None, profile=None, args=(), bus=True, extra_env=None,
                 name="run", stderr_closed=False):
        self.env = env
        self.exe = exe or env.exe
        self.profile = profile or Profile(env.temp)
        self.args = list(args)
        self.name = name
        self._own_bus = None
        if bus is True:
            self._own_bus = SessionBus()
            self.bus = self._own_bus
        else:
            self.bus = bus or None
        self.extra_env = extra_env or {}
        self.stderr_closed = stderr_closed
        self.stderr_path = env.artifact(f"{name}.stderr.txt")
        self.stdout_path = env.artifact(f"{name}.stdout.txt")
        # Without a standard error stream the sanitizers write their reports to files instead.
        self.sanitizer_log = env.artifact(f"{name}.sanitizer") if stderr_closed else None
        self.process = None

    def environment(self):
        environment = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "DISPLAY": self.env.x.name,
            # No accessibility bus on the private session bus; the toolkit would only warn.
            "NO_AT_BRIDGE": "1",
            **self.profile.environment(),
        }
        if self.bus is not None:
            environment["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        if self.env.sanitized:
            environment.update(sanitizers.environment(self.sanitizer_log))
        environment.update(self.extra_env)
        return environment

    def start(self):
        self._stderr = open(self.stderr_path, "wb")
        self._stdout = open(self.stdout_path, "wb")
        self.process = subprocess.Popen(
            [self.exe, *self.args], env=self.environment(), cwd=self.profile.home,
            stdin=subprocess.DEVNULL, stdout=self._stdout, stderr=self._stderr,
            start_new_session=True,
            # As when started from the desktop: no standard error stream at all.
            preexec_fn=(lambda: os.close(2)) if self.stderr_closed else None)
        self.pid = self.process.pid
        self.env.programs.append(self)
        return self

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.end()
        return False

    def end(self):
        if self.process is not None and self.process.poll() is None:
            self._signal(signal.SIGTERM)
            try:
                # A sanitized build checks for leaks on its way out, which takes a while.
                self.process.wait(30 if self.env.sanitized else 5)
            except subprocess.TimeoutExpired:
                self._signal(signal.SIGKILL)
                self.process.wait(5)
        if self.process is not None:
            # The engine's helper processes share the program's process group.
            self._signal(signal.SIGKILL)
            self._stderr.close()
            self._stdout.close()
        if self._own_bus is not None:
            self._own_bus.stop()

    def _signal(self, number):
        try:
            os.killpg(self.pid, number)
        except ProcessLookupError:
            pass

    # Observing ---------------------------------------------------------------------------------

    def main_window(self, timeout=20):
        return self.env.x.wait_window(timeout=timeout, pid=self.pid, title="Tavrel",
                                      process=self.process)

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout} s")

    def sanitizer_output(self):
        """What the program wrote where sanitizer reports go: its standard error stream, or the
        sanitizers' log files when it had none."""
        texts = [self.stderr()] if self.process is not None else []
        if self.sanitizer_log:
            for path in sorted(glob.glob(self.sanitizer_log + ".*")):
                with open(path, "rb") as text:
                    texts.append(text.read().decode("utf-8", "replace"))
        return texts

    def running(self):
        return self.process.poll() is None

    def stderr(self):
        if not self._stderr.closed:
            self._stderr.flush()
        with open(self.stderr_path, "rb") as text:
            return text.read().decode("utf-8", "replace")

    def close(self, timeout=20):
        """Closes the main window as the user would and returns the exit status."""
        self.main_window().close()
        return self.wait_exit(timeout)


def wait_until(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)
