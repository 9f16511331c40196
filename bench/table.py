#!/usr/bin/env python3
"""Prints one table from the Google Benchmark JSON files given as arguments.

A benchmark named "group/reference" is the limit of its group; every other "group/name" is
shown with its median, the reference's median and their ratio (CPU time, or wall time for
benchmarks registered with UseRealTime or UseManualTime). A user counter "max_ratio"
gives the target the ratio should stay under. Medians come from the repetitions' aggregates
(or from the single run when there was one repetition).

A user counter "X_bytes" of "group/name" is a figure of its own, "group_X/name", shown in bytes
and compared with the counter "X_bytes" of "group/reference"; its target is the counter
"X_max_ratio". A counter "max_ms" is a limit in milliseconds instead of a ratio (the reference,
if the group has one, is still shown). A user counter "X_ns" is likewise a figure of its own,
"group_X/name", shown as a duration, with the counter "X_max_ms" as its limit.
"""

import json
import re
import sys

# Parts Google Benchmark appends to a name for its own settings.
SETTING = re.compile(r"^(iterations|repeats|min_time|min_warmup_time|threads|real_time"
                     r"|manual_time|process_time):?")
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def base_name(run_name):
    parts = [p for p in run_name.split("/") if not SETTING.match(p)]
    return "/".join(parts)


def load(paths):
    """name -> {"median": ns, "cv": fraction or None, "max_ratio": float or None}"""
    found = {}
    singles = {}
    errors = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # A program none of whose benchmarks BENCH_FILTER selected writes nothing.
        if not text.strip():
            continue
        data = json.loads(text)
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                message = f"{base_name(b.get('run_name', b['name']))}: {b.get('error_message', 'error')}"
                if message not in errors:
                    errors.append(message)
                    print(message, file=sys.stderr)
                continue
            run_name = b.get("run_name", b["name"])
            name = base_name(run_name)
            # CPU time unless the program asked for wall time (e.g. it waits on a child).
            wall = re.search(r"/(real_time|manual_time)\b", run_name)
            field = "real_time" if wall else "cpu_time"
            ns = b[field] * TO_NS.get(b.get("time_unit", "ns"), 1.0)
            figures = [(name, ns, b[field], b.get("max_ratio"), b.get("max_ms"), "ns")]
            group, _, role = name.partition("/")
            for counter, value in b.items():
                if not isinstance(value, (int, float)):
                    continue
                if counter.endswith("_bytes"):
                    what = counter[:-len("_bytes")]
                    figures.append((f"{group}_{what}/{role}", value, value,
                                    b.get(f"{what}_max_ratio"), None, "bytes"))
                elif counter.endswith("_ns"):
                    what = counter[:-len("_ns")]
                    figures.append((f"{group}_{what}/{role}", value, value,
                                    b.get(f"{what}_max_ratio"), b.get(f"{what}_max_ms"), "ns"))
            for figure, value, cv_value, max_ratio, max_ms, unit in figures:
                entry = found.setdefault(figure, {"median": None, "cv": None, "max_ratio": None,
                                                  "max_ms": None, "unit": unit})
                # Counters are aggregated like times; only the median (or a plain run) keeps
                # the value.
                if b.get("aggregate_name", "median") == "median":
                    if max_ratio is not None:
                        entry["max_ratio"] = float(max_ratio)
                    if max_ms is not None:
                        entry["max_ms"] = float(max_ms)
                if b.get("run_type") == "aggregate":
                    if b.get("aggregate_name") == "median":
                        entry["median"] = value
                    elif b.get("aggregate_name") == "cv":
                        entry["cv"] = cv_value
                else:
                    singles.setdefault(figure, []).append(value)
    for name, entry in found.items():
        if entry["median"] is None and singles.get(name):
            runs = sorted(singles[name])
            entry["median"] = runs[len(runs) // 2]
    return found


def size(count):
    for unit, scale in (("GB", 1e9), ("MB", 1e6), ("kB", 1e3)):
        if count >= scale:
            return f"{count / scale:.3g} {unit}"
    return f"{count:.3g} B"


def amount(entry, value):
    return size(value) if entry["unit"] == "bytes" else duration(value)


def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def main(paths):
    results = load(paths)
    groups = {}
    for name in sorted(results):
        group, _, role = name.partition("/")
        groups.setdefault(group, {})[role or name] = results[name]

    header = ("benchmark", "median", "cv", "reference", "ratio", "target", "")
    rows = []
    over = 0
    for group, members in groups.items():
        reference = members.get("reference")
        for role, entry in members.items():
            if role == "reference" or entry["median"] is None:
                continue
            cv = f"{entry['cv'] * 100:.1f}%" if entry["cv"] is not None else "-"
            if entry["max_ms"] is not None:
                limit = entry["max_ms"] * 1e6
                verdict = "ok" if entry["median"] <= limit else "OVER"
                over += entry["median"] > limit
                shown = reference is not None and reference["median"]
                rows.append((f"{group}/{role}", duration(entry["median"]), cv,
                             duration(reference["median"]) if shown else "-",
                             f"{entry['median'] / reference['median']:.2f}x" if shown else "-",
                             f"<= {duration(limit)}", verdict))
                continue
            if reference is None or not reference["median"]:
                rows.append((f"{group}/{role}", amount(entry, entry["median"]), cv, "-", "-", "-",
                             ""))
                continue
            ratio = entry["median"] / reference["median"]
            target = entry["max_ratio"]
            verdict = ""
            if target is not None:
                verdict = "ok" if ratio <= target else "OVER"
                over += ratio > target
            rows.append((f"{group}/{role}", amount(entry, entry["median"]), cv,
                         amount(reference, reference["median"]), f"{ratio:.2f}x",
                         f"<= {target:g}x" if target is not None else "-", verdict))

    if not rows:
        print("no results", file=sys.stderr)
        return 1
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(header))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))
    print(f"\n{len(rows)} figures, {over} over target" if over else f"\n{len(rows)} figures, all within target")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
