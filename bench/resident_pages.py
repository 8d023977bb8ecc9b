"""The memory of a group of processes counted as if nothing else ran on the machine: the pages
that any of them has mapped, each counted once. That is the sum of their PSS when they are the
only processes that map those pages; beside it the plain PSS also drops whenever other programs
(the other helpers' tests, another engine program) map the same libraries, and rises when they
stop. Reads /proc/PID/pagemap and /proc/kpageflags, so it needs root."""

import array
import os

PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
FRAME = (1 << 55) - 1
ZERO_PAGE = 1 << 24  # kpageflags: the shared zero page, which smaps counts nowhere


def resident_ranges(pid):
    ranges, start, end = [], 0, 0
    with open(f"/proc/{pid}/smaps") as source:
        for line in source:
            head = line.split(None, 1)[0]
            if not head.endswith(":"):
                start, end = (int(x, 16) for x in head.split("-"))
            elif head == "Rss:" and int(line.split()[1]) > 0:
                ranges.append((start, end))
    return ranges


def frames(pid):
    """The page frames that the process has mapped."""
    found = set()
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end in resident_ranges(pid):
            pagemap.seek(start // PAGE * 8)
            entries = array.array("Q")
            entries.frombytes(pagemap.read((end - start) // PAGE * 8))
            found.update(entry & FRAME for entry in entries if entry & PRESENT)
    return found


def mib(pids):
    """The pages mapped by any of `pids`, counted once, in MiB; None when they cannot be read."""
    union = set()
    try:
        for pid in pids:
            union |= frames(pid)
    except FileNotFoundError:
        pass  # a process that ended while it was read
    except PermissionError:
        return None
    union.discard(0)  # frames hidden from an unprivileged reader
    with open("/proc/kpageflags", "rb") as flags:
        for frame in list(union):
            flags.seek(frame * 8)
            if int.from_bytes(flags.read(8), "little") & ZERO_PAGE:
                union.discard(frame)
    return len(union) * PAGE / 2**20
