"""The program beside the bare engine program (and `chromium --app`), in interleaved rounds.

Runs inside bench/engine_compare.sh's private namespaces, with the local service of
bench/roundtrip_server.py answering for the program's compiled-in host. Prints the figures of
each round and, per figure, one RESULT line for bench/result_table.py:
  roundtrip  sequential page -> host -> page round trips per second
  flight     calls per second with 1,000 calls in flight at a time
  startup    spawn -> load event (ms) with a warm profile, and the PSS of all of the program's
             processes once the page has loaded (MiB)
  memory     the PSS and the pages counted once of all of the program's processes after minutes
             of use (bench/memory_compare.py; MEMORY_MINUTES, default 10; MEMORY_ROUNDS, default 1)
"""

import argparse
import os
import signal
import subprocess
import sys
import time


def pin(cpus):
    return ["taskset", "-c", cpus] if cpus else []


class Service:
    """The mode file the local service reads and the reports file it appends to."""

    def __init__(self, mode_file, reports):
        self.mode_file = mode_file
        self.reports = reports

    def serve(self, mode):
        with open(self.mode_file, "w") as out:
            out.write(mode + "\n")

    def count(self):
        with open(self.reports) as source:
            return sum(1 for _ in source)

    def wait_report(self, before, process, timeout=60.0):
        """The first report posted after `before` reports were in, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(self.reports) as source:
                lines = source.read().splitlines()
            if len(lines) > before:
                return float(lines[before])
            if process.poll() is not None:
                return None
            time.sleep(0.002)
        return None


def session_pids(leader):
    """Every live process of the session that `leader` leads (the program and its children)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as source:
                stat = source.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[3]) == leader and fields[0] != "Z":
            pids.append(int(entry))
    return pids


def pss_mib(leader):
    total_kib = 0
    for pid in session_pids(leader):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as source:
                for line in source:
                    if line.startswith("Pss:"):
                        total_kib += int(line.split()[1])
        except OSError:
            continue
    return total_kib / 1024


def start(command, env, stdout=subprocess.DEVNULL):
    return subprocess.Popen(command, env=env, stdout=stdout, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def stop(process):
    leader = process.pid
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(leader, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            continue
        break
    # Children that left the process group but not the session.
    for pid in session_pids(leader):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class Programs:
    def __init__(self, args):
        self.args = args
        self.service = Service(args.mode_file, args.reports)
        self.url = f"https://{args.host}/"

    def home(self, name):
        home = os.path.join(self.args.work, "home-" + name)
        for sub in ("data", "cache", "config"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data",
                   XDG_CACHE_HOME=home + "/cache", XDG_CONFIG_HOME=home + "/config")
        return home, env

    def shell_command(self):
        return pin(self.args.cpus) + [os.path.join(self.args.build, "src/tavrel")]

    def bare_command(self, *operands):
        return pin(self.args.cpus) + [os.path.join(self.args.build, "bench/bare_webview"),
                                      *operands]

    def chromium_command(self, home):
        return pin(self.args.cpus) + [
            "chromium", "--app=" + self.url, "--user-data-dir=" + home + "/chromium",
            "--no-first-run", "--no-default-browser-check", "--no-sandbox",
            "--password-store=basic", "--ignore-certificate-errors-spki-list=" + self.args.spki]

    # Round trips: the page reports its own rate.
    def shell_rate(self, mode, count):
        self.service.serve(f"{mode} {count}")
        _, env = self.home("shell-" + mode)
        before = self.service.count()
        process = start(self.shell_command(), env)
        rate = self.service.wait_report(before, process, timeout=120)
        stop(process)
        if rate is None:
            sys.exit("engine_compare: the program's page sent no result")
        return rate

    def bare_rate(self, mode, count):
        _, env = self.home("bare-" + mode)
        out = subprocess.run(self.bare_command(mode, str(count)), env=env, capture_output=True,
                             text=True, timeout=120)
        for line in out.stdout.splitlines():
            if line.startswith("bare_webview:"):
                return float(line.split()[1])
        sys.exit("engine_compare: bare_webview gave no rate: " + out.stderr[-2000:])

    # Start-up: spawn -> the load event's time as the page reports it, then memory.
    def startup(self, name, warm_only=False):
        home, env = self.home("startup-" + name)
        command = {"shell": self.shell_command,
                   "bare": lambda: self.bare_command("load", self.url),
                   "chromium": lambda: self.chromium_command(home)}[name]()
        self.service.serve("startup")
        before = self.service.count()
        spawned_ms = time.time() * 1000
        process = start(command, env)
        loaded_ms = self.service.wait_report(before, process)
        memory = None
        if loaded_ms is not None and not warm_only:
            time.sleep(self.args.settle)
            memory = pss_mib(process.pid)
        stop(process)
        if loaded_ms is None:
            sys.exit(f"engine_compare: {name} reported no load event")
        return loaded_ms - spawned_ms, memory


def result(label, figure, unit, rounds, reference, reference_rounds, target):
    joined = ",".join(f"{v:.3f}" for v in rounds)
    ref = ",".join(f"{v:.3f}" for v in reference_rounds)
    print(f"RESULT\t{label}\t{figure}\t{unit}\t{joined}\t{reference}\t{ref}\t{target}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("figures", nargs="+", choices=["roundtrip", "flight", "startup", "memory"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--reports", required=True)
    parser.add_argument("--mode-file", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--spki", required=True, help="the service key's SPKI hash, for chromium")
    parser.add_argument("--cpus", default="", help="taskset CPU list; empty: unpinned")
    parser.add_argument("--label", default="all")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds between the load event and the memory reading")
    args = parser.parse_args()
    programs = Programs(args)

    if "roundtrip" in args.figures or "flight" in args.figures:
        for mode, count, target in (("roundtrip", 3000, ">=0.95"), ("flight", 1000, ">=1.5")):
            if mode not in args.figures:
                continue
            bare, shell = [], []
            for round_number in range(1, args.rounds + 1):
                bare.append(programs.bare_rate(mode, count))
                shell.append(programs.shell_rate(mode, count))
                print(f"{args.label} {mode} round {round_number}: bare {bare[-1]:.0f}/s, "
                      f"shell {shell[-1]:.0f}/s", flush=True)
            figure = ("sequential round trips" if mode == "roundtrip"
                      else "1,000 calls in flight")
            result(args.label, figure, "/s", shell, "bare handler", bare, target)

    if "startup" in args.figures:
        names = ("bare", "shell", "chromium")
        for name in names:  # warms each profile: the figures are for a warm start
            programs.startup(name, warm_only=True)
        times = {name: [] for name in names}
        memory = {name: [] for name in names}
        for round_number in range(1, args.rounds + 1):
            for name in names:
                elapsed, mib = programs.startup(name)
                times[name].append(elapsed)
                memory[name].append(mib)
            print(f"{args.label} startup round {round_number}: " +
                  ", ".join(f"{n} {times[n][-1]:.0f} ms {memory[n][-1]:.0f} MiB" for n in names),
                  flush=True)
        for name, target in (("bare", "<=0.9"), ("chromium", "<1.0")):
            reference = "bare program" if name == "bare" else "chromium --app"
            result(args.label, "spawn → load event, warm", "ms", times["shell"], reference,
                   times[name], target)
        for name, target in (("bare", "<=1.05"), ("chromium", "<=0.5")):
            reference = "bare program" if name == "bare" else "chromium --app"
            result(args.label, "PSS of all processes after load", "MiB", memory["shell"],
                   reference, memory[name], target)

    if "memory" in args.figures:
        import memory_compare  # here, not above: it imports this module
        memory_compare.main(programs, args)


if __name__ == "__main__":
    main()
