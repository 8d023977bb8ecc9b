"""Formats the benchmarks' RESULT lines as one Markdown table.

Each input line: RESULT <cpus> <figure> <unit> <rounds> <reference> <reference rounds> <target>,
tab-separated; rounds are comma-separated values, round i of the subject beside round i of the
reference (they ran interleaved). <target> is an operator and a ratio ("<=5", "<1.0", ">=0.95");
the ratio is always subject / reference. A target counts as met when the ratio of the medians and
the worst round's ratio both meet it. Other lines are ignored."""

import operator
import statistics
import sys

OPERATORS = {"<=": operator.le, "<": operator.lt, ">=": operator.ge, ">": operator.gt}


def parse_target(text):
    for symbol in ("<=", ">=", "<", ">"):
        if text.startswith(symbol):
            return symbol, float(text[len(symbol):])
    raise ValueError("target without an operator: " + text)


def figure(values, unit):
    def one(v):
        return f"{v:,.0f}" if abs(v) >= 100 else f"{v:.1f}"

    return f"{one(statistics.median(values))} {unit} ({one(min(values))}–{one(max(values))})"


def main():
    rows = []
    for line in sys.stdin:
        fields = line.rstrip("\n").split("\t")
        if fields[0] != "RESULT":
            continue
        if len(fields) != 8:
            print("result_table: malformed line: " + line.strip(), file=sys.stderr)
            return 1
        _, cpus, name, unit, rounds, reference, reference_rounds, target = fields
        subject = [float(v) for v in rounds.split(",") if v]
        ref = [float(v) for v in reference_rounds.split(",") if v]
        if not subject or len(subject) != len(ref):
            print(f"result_table: {name}: {len(subject)} rounds beside {len(ref)}", file=sys.stderr)
            return 1
        symbol, bound = parse_target(target)
        test = OPERATORS[symbol]
        ratios = [s / r for s, r in zip(subject, ref)]
        median_ratio = statistics.median(subject) / statistics.median(ref)
        worst = max(ratios) if symbol.startswith("<") else min(ratios)
        met = test(median_ratio, bound) and test(worst, bound)
        rows.append(
            f"| {name} | {cpus} | {figure(subject, unit)} | {reference}: {figure(ref, unit)} | "
            f"{median_ratio:.2f}× ({min(ratios):.2f}–{max(ratios):.2f}) | {symbol} {bound:g}× | "
            f"{'yes' if met else 'no'} |"
        )
    print("| figure | CPUs | Tavrel, median (min–max) | reference, median (min–max) | "
          "ratio of medians (per round) | target | met |")
    print("|---|---|---|---|---|---|---|")
    for row in rows:
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
