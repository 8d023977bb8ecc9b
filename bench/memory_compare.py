"""Memory after use: the program, the bare engine program and `chromium --app`, one after the
other in the same run, each with its own warmed profile, run the workload of
bench/memory_page.html (page -> host round trips at a steady rate and a navigation between the
service's documents every few seconds) for `minutes`. The PSS of all of each program's processes
is read once the first document has loaded and again at the end, and so are the pages of all of
its processes counted once (bench/resident_pages.py: the PSS they would have if nothing else on
the machine mapped the same pages). RESULT lines: the PSS after use, and the pages counted once at
load and after use (the PSS at load is the start-up figure's). Printed beside them: the growth,
each process's share and the anonymous memory (the heaps, which other programs that map the same
libraries do not move, as they move PSS).

The programs run one at a time, not together: PSS divides every shared page among the processes
that map it, so a second engine program running at the same moment would halve the share of the
engine's libraries in both and flatter them against chromium."""

import os
import time

import engine_compare
import resident_pages


class Reading:
    """PSS and anonymous memory in MiB of each process of a session, by the process's name."""

    def __init__(self, leader):
        self.pss, self.anonymous = {}, {}
        pids = engine_compare.session_pids(leader)
        self.alone = resident_pages.mib(pids)
        for pid in pids:
            try:
                with open(f"/proc/{pid}/comm") as source:
                    name = source.read().strip()
                with open(f"/proc/{pid}/smaps_rollup") as source:
                    rollup = {line.split()[0]: int(line.split()[1]) for line in source
                              if line.split()[0] in ("Pss:", "Anonymous:")}
            except OSError:
                continue
            for into, key in ((self.pss, "Pss:"), (self.anonymous, "Anonymous:")):
                into[name] = into.get(name, 0.0) + rollup.get(key, 0) / 1024

    def total(self):
        return sum(self.pss.values())

    def __str__(self):
        parts = ", ".join(f"{name} {mib:.0f}" for name, mib in sorted(self.pss.items()))
        anonymous = ", ".join(f"{name} {mib:.0f}" for name, mib in sorted(self.anonymous.items()))
        return (f"PSS {self.total():.0f} MiB ({parts}), anonymous "
                f"{sum(self.anonymous.values()):.0f} MiB ({anonymous}), pages counted once "
                f"{self.alone:.0f} MiB")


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
        """(Reading at load, Reading at the end, documents, calls), or None for a warm-up run
        (seconds == 0)."""
        home, env = self.programs.home("memory-" + name)
        self.service.serve("memory")
        before = self.service.count()
        process = engine_compare.start(self.command(name, home), env)
        try:
            if not self.wait_loaded(before, process):
                raise SystemExit(f"memory_compare: {name} did not load the workload's page")
            if seconds == 0:
                return None
            loaded = time.monotonic()
            time.sleep(self.args.settle)
            at_load = Reading(process.pid)
            time.sleep(max(0.0, loaded + seconds - time.monotonic()))
            at_end = Reading(process.pid)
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
    alone = {name: [] for name in names}
    alone_at_load = {name: [] for name in names}
    for round_number in range(1, rounds + 1):
        for name in names:
            at_load, at_end, documents, calls = workload.run(name, minutes * 60)
            ends[name].append(at_end.total())
            alone[name].append(at_end.alone)
            alone_at_load[name].append(at_load.alone)
            growth = at_end.total() - at_load.total()
            print(f"{args.label} memory round {round_number}, {name}: at load {at_load}; "
                  f"after {minutes:g} min {at_end}; PSS growth {growth:+.1f} MiB; "
                  f"{documents} documents, {calls} calls", flush=True)
    # The PSS at load is the start-up benchmark's figure, over more rounds.
    for figure, values in (("pages of all processes counted once at load", alone_at_load),
                           (f"PSS of all processes after {minutes:g} min of use", ends),
                           (f"pages of all processes counted once after {minutes:g} min of use",
                            alone)):
        for name, target in (("bare", "<=1.05"), ("chromium", "<=0.5")):
            reference = "bare program" if name == "bare" else "chromium --app"
            engine_compare.result(args.label, figure, "MiB", values["shell"], reference,
                                  values[name], target)
