"""Memory after use: the program, the bare engine program and `chromium --app`, one after the
other in the same run, each with its own warmed profile, run the workload of
bench/memory_page.html (page -> host round trips at a steady rate and a navigation between the
service's documents every few seconds) for `minutes`. The PSS of all of each program's processes
is read once the first document has loaded and again at the end; the end figures give the RESULT
lines, the growth and the share of each process are printed beside them.

The programs run one at a time, not together: PSS divides every shared page among the processes
that map it, so a second engine program running at the same moment would halve the share of the
engine's libraries in both and flatter them against chromium."""

import os
import time

import engine_compare


def processes(leader):
    """PSS in MiB of each process of the session, by the process's name."""
    shares = {}
    for pid in engine_compare.session_pids(leader):
        try:
            with open(f"/proc/{pid}/comm") as source:
                name = source.read().strip()
            with open(f"/proc/{pid}/smaps_rollup") as source:
                kib = sum(int(line.split()[1]) for line in source if line.startswith("Pss:"))
        except OSError:
            continue
        shares[name] = shares.get(name, 0.0) + kib / 1024
    return shares


def described(shares):
    parts = ", ".join(f"{name} {mib:.0f}" for name, mib in sorted(shares.items()))
    return f"{sum(shares.values()):.0f} MiB ({parts})"


class Workload:
    def __init__(self, programs, args):
        self.programs = programs
        self.service = programs.service
        self.args = args

    def command(self, name, home):
        return {"shell": self.programs.shell_command,
                "bare": lambda: self.programs.bare_command("load", self.programs.url),
                "chromium": lambda: self.programs.chromium_command(home)}[name]()

    def lines_after(self, before):
        with open(self.service.reports) as source:
            return source.read().splitlines()[before:]

    def wait_loaded(self, before, process, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if "loaded" in self.lines_after(before):
                return True
            if process.poll() is not None:
                return False
            time.sleep(0.01)
        return False

    def run(self, name, seconds):
        """(PSS by process at load, PSS by process at the end, documents, calls), or None for a
        warm-up run (seconds == 0)."""
        home, env = self.programs.home("memory-" + name)
        self.service.serve("memory")
        before = self.service.count()
        process = engine_compare.start(self.command(name, home), env)
        try:
            if not self.wait_loaded(before, process):
                raise SystemExit(f"memory_compare: {name} did not load the workload's page")
            if seconds == 0:
                return None
            time.sleep(self.args.settle)
            at_load = processes(process.pid)
            time.sleep(max(0.0, seconds - self.args.settle))
            at_end = processes(process.pid)
            if process.poll() is not None:
                raise SystemExit(f"memory_compare: {name} ended during the workload")
        finally:
            engine_compare.stop(process)
        progress = [line.split() for line in self.lines_after(before)
                    if line.startswith("progress ")]
        if not progress:
            raise SystemExit(f"memory_compare: {name} never navigated")
        documents, calls = int(progress[-1][1]), int(progress[-1][2])
        return at_load, at_end, documents, calls


def main(programs, args):
    minutes = float(os.environ.get("MEMORY_MINUTES", "10"))
    rounds = int(os.environ.get("MEMORY_ROUNDS", "1"))
    names = ("bare", "shell", "chromium")
    workload = Workload(programs, args)
    for name in names:  # warms each profile
        workload.run(name, 0)
    ends = {name: [] for name in names}
    for round_number in range(1, rounds + 1):
        for name in names:
            at_load, at_end, documents, calls = workload.run(name, minutes * 60)
            ends[name].append(sum(at_end.values()))
            growth = sum(at_end.values()) - sum(at_load.values())
            print(f"{args.label} memory round {round_number}, {name}: at load {described(at_load)}; "
                  f"after {minutes:g} min {described(at_end)}; growth {growth:+.1f} MiB; "
                  f"{documents} documents, {calls} calls", flush=True)
    figure = f"PSS of all processes after {minutes:g} min of use"
    for name, target in (("bare", "<=1.05"), ("chromium", "<=0.5")):
        reference = "bare program" if name == "bare" else "chromium --app"
        engine_compare.result(args.label, figure, "MiB", ends["shell"], reference, ends[name],
                              target)
