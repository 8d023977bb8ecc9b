"""Runs of a sanitized build: the options the program gets, and the reports found in what it wrote.

Leak reports are filtered here rather than by the leak checker itself: its suppressions drop a
leak when any one frame of the allocation stack matches, so a library pattern would also hide a
leak of ours that went through that library's allocator (a string from g_strdup we never free).
A leak is dropped only when every frame of its recorded stack, apart from the sanitizer's own
allocator frames, lies in a library that `lsan.supp` lists.
"""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPRESSIONS = os.path.join(HERE, "lsan.supp")

UBSAN_OPTIONS = "print_stacktrace=1:halt_on_error=1"
STACK_FRAMES = 30

_REPORT_START = re.compile(
    r"^(==\d+==\s*)?ERROR: (AddressSanitizer|LeakSanitizer)|"
    r"^\S+:\d+(:\d+)?: runtime error: |"
    r"^SUMMARY: UndefinedBehaviorSanitizer")
_LEAK_START = re.compile(r"^(Direct|Indirect) leak of \d+ byte")
_FRAME = re.compile(r"^\s+#\d+ 0x[0-9a-f]+\b(?P<rest>.*)$")
_MODULE = re.compile(r"\((?P<module>[^()]+?)\+0x[0-9a-f]+\)$")
# The sanitizer runtimes' own frames: the allocator entry points every leak stack starts with.
_RUNTIME = re.compile(r"lib(asan|lsan|ubsan)\.so|libclang_rt\.|libsanitizer|compiler-rt")


def environment(log_prefix=None):
    """The variables a sanitized program runs with; with `log_prefix` the reports go to files
    of that prefix (for runs that have no standard error stream)."""
    # Allocation stacks are unwound by frame pointers: unwinding the slow way on every allocation
    # makes the program too slow for the tests' timings. Our code keeps its frame pointers, the
    # system's libraries do not, so a stack shows our frames when our code allocated the block
    # and stops in the library when the library did (including a block a library allocated for
    # us, such as a g_strdup result: a leak of that kind is not seen here).
    asan = f"detect_leaks=1:malloc_context_size={STACK_FRAMES}"
    ubsan = UBSAN_OPTIONS
    if log_prefix:
        asan += f":log_path={log_prefix}"
        ubsan += f":log_path={log_prefix}"
    return {"ASAN_OPTIONS": asan, "UBSAN_OPTIONS": ubsan,
            # Every leak is printed with its stack and `reports` decides which ones count, so
            # the leaks it lets pass must not change the exit status the tests check.
            "LSAN_OPTIONS": "exitcode=0"}


def library_patterns(path=SUPPRESSIONS):
    """The library names of `leak:` lines of the suppressions file."""
    patterns = []
    with open(path) as lines:
        for line in lines:
            line = line.strip()
            if line.startswith("leak:"):
                patterns.append(line[len("leak:"):])
    return patterns


def _third_party(frame, patterns):
    """Whether a frame lies in the sanitizer's runtime or in one of the listed libraries. A frame
    shown with a source path and no module is our code when the path is absolute (our code is
    built with absolute paths) and the C library's otherwise (its line tables use relative
    ones, such as nptl/pthread_create.c)."""
    match = _FRAME.match(frame)
    if not match:
        return False
    rest = match.group("rest").strip()
    if _RUNTIME.search(rest):
        return True
    module = _MODULE.search(rest)
    if module:
        name = os.path.basename(module.group("module"))
    else:
        source = rest.split()[-1] if rest.split() else ""
        if not source or source.startswith("/"):
            return False
        name = "libc.so.6"
    return any(pattern in name for pattern in patterns)


def _leak_blocks(lines):
    """(first line, frames) of every leak of a leak report."""
    i = 0
    while i < len(lines):
        if _LEAK_START.match(lines[i]):
            head, frames = lines[i], []
            i += 1
            while i < len(lines) and _FRAME.match(lines[i]):
                frames.append(lines[i])
                i += 1
            yield head, frames
        else:
            i += 1


def reports(text, patterns=None):
    """The sanitizer reports in `text` that count: every memory error and undefined behaviour
    report, and the leaks whose stacks touch anything but the listed libraries."""
    patterns = library_patterns() if patterns is None else patterns
    lines = text.splitlines()
    found = []
    i = 0
    while i < len(lines):
        if not _REPORT_START.match(lines[i]):
            i += 1
            continue
        start = i
        i += 1
        while i < len(lines) and not _REPORT_START.match(lines[i]) and \
                not lines[i].startswith("SUMMARY: "):
            i += 1
        if i < len(lines) and lines[i].startswith("SUMMARY: "):
            i += 1
        block = lines[start:i]
        if "LeakSanitizer" in block[0]:
            ours = [head + "\n" + "\n".join(frames) for head, frames in _leak_blocks(block)
                    if not frames or not all(_third_party(f, patterns) for f in frames)]
            if ours:
                found.append(block[0] + "\n" + "\n\n".join(ours))
        else:
            found.append("\n".join(block))
    return found
