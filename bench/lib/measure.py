#!/usr/bin/env python3
"""Takes the figures of bench/run from the files it laid out, prints them as
tables and writes them as Markdown.

Times come from hyperfine, one run of every command of a group per round;
the order of the commands turns by one each round, so that a change in the
machine's speed touches all of them alike. The first round warms the caches
and is dropped. A time is the median over the rounds; a ratio "ours / theirs"
is the median of the ratios taken within each round.
"""
import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

PAYLOADS = [
    ("text", "text: 40 MiB of man pages and documentation, 20 members"),
    ("bin", "binaries: 40 MiB of executables and libraries, 20 members"),
    ("small", "small files: 1,000 C headers, 9.2 MiB"),
]
# The words of morva-make -m that were packed (bench/run gives them: every
# method morva-make writes, and best).
METHODS = []
# The path map's cost: the small files packed with -r of their folder, with
# the map (paths small/S0001.H ...) and with --flat, by these methods.
MAP_METHODS = ["store", "best"]
MAP_TARGET = 1.05


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw)


def size(path):
    return os.path.getsize(path)


def check_archives(work):
    """Every file must unpack correctly before its time means anything."""
    for p, _ in PAYLOADS:
        members = len(os.listdir(os.path.join(work, p)))
        for m in METHODS:
            out = run([os.path.join(work, f"{p}-{m}.sfx"), "-T"]).stdout
            ok = len(re.findall(r"^Testing: .*Ok\r?$", out, re.M))
            if ok != members:
                sys.exit(f"measure: {p}-{m}.sfx tests {ok} of {members} members Ok")
        out = run([os.path.join(work, f"{p}-zip.sfx"), "-t"]).stdout
        if "No errors detected" not in out:
            sys.exit(f"measure: {p}-zip.sfx does not test clean")


def commands(work, p):
    """(test group, extraction group) of (label, command) for payload p."""
    w = lambda name: os.path.join(work, name)
    test = [("cat", f"cat {w(p + '.cat')}")]
    test += [(f"{m} -T", f"{w(f'{p}-{m}.sfx')} -T") for m in METHODS]
    test += [
        ("unzipsfx -t", f"{w(p + '-zip.sfx')} -t"),
        ("uncompress -c", f"uncompress -c {w(p + '.Z')}"),
        ("uncompress -b12", f"uncompress -c {w(p + '.Z12')}"),
        ("gzip -dc", f"gzip -dc {w(p + '.gz')}"),
    ]
    dest = w("unpacked")
    extract = [("cp -r", f"cp -r {w(p)}/. {dest}")]
    extract += [(f"{m} extract", f"{w(f'{p}-{m}.sfx')} {dest}/") for m in METHODS]
    extract += [("unzipsfx", f"{w(p + '-zip.sfx')} -o -d {dest}")]
    return test, extract, dest


def map_commands(work):
    """The extraction group of the path map's row, and where it writes."""
    w = lambda name: os.path.join(work, name)
    dest = w("unpacked-map")
    group = []
    for m in MAP_METHODS:
        group += [(f"map {m} extract", f"{w(f'small-map-{m}.sfx')} {dest}/"),
                  (f"flat {m} extract", f"{w(f'small-flat-{m}.sfx')} {dest}/")]
    return group, dest


def check_map_archives(work):
    """Both kinds test clean and give back the same 1,000 files: the map's
    under small/, the flat ones at the top."""
    source = os.path.join(work, "small")
    dest = os.path.join(work, "unpacked-map")
    for m in MAP_METHODS:
        for kind, members, tree in (("map", 1001, os.path.join(dest, "small")), ("flat", 1000, dest)):
            archive = os.path.join(work, f"small-{kind}-{m}.sfx")
            out = run([archive, "-T"]).stdout
            ok = len(re.findall(r"^Testing: .*Ok\r?$", out, re.M))
            if ok != members:
                sys.exit(f"measure: {archive} tests {ok} of {members} members Ok")
            shutil.rmtree(dest, ignore_errors=True)
            run([archive, dest + "/"])
            if subprocess.run(["diff", "-r", source, tree], capture_output=True).returncode != 0:
                sys.exit(f"measure: {archive} does not give back {source}")
            if sorted(os.listdir(dest)) != (["small"] if kind == "map" else sorted(os.listdir(source))):
                sys.exit(f"measure: {archive} writes more than the files into {dest}")
    shutil.rmtree(dest, ignore_errors=True)


def time_map(work, rounds, scratch):
    """Medians and per-round times of the map group. Each run makes its own
    output folder (the stub creates it): the flat files land in a fresh
    folder, the mapped ones in a fresh folder and small/ below it."""
    group, dest = map_commands(work)
    return time_group(group, rounds, f"rm -rf {dest}", scratch)


def map_rows(medians, per_round):
    """Goal rows (goal, payload, ours, theirs, ratio, target) and the spread
    of the per-round ratios per method."""
    goals, spread = [], {}
    for m in MAP_METHODS:
        ours, theirs = f"map {m} extract", f"flat {m} extract"
        q = [t[ours] / t[theirs] for t in per_round]
        spread[m] = (min(q), statistics.median(q), max(q))
        goals.append((f"path map extraction vs --flat, {m}", "small", medians[ours], medians[theirs],
                      statistics.median(q), MAP_TARGET))
    return goals, spread


MAP_HEADING = "## The path map's cost"
STUB_HEADING = "## Stub size and run-time needs"


def map_section(medians, per_round, work, stub_size, made):
    goals, spread = map_rows(medians, per_round)
    lines = [MAP_HEADING + "\n", made + "\n"]
    lines.append("The 1,000 small files packed with `-r small` (a path map first: `small/S0001.H` "
                 "...) and with `-r --flat small`, each method; extraction into an output folder "
                 "that the stub makes (it does not exist before a run), so both runs make a folder "
                 "and write 1,000 files, the mapped ones in `small/` below it. The four commands "
                 "take turns round by round; ratio is with map ÷ without, per round.\n")
    rows = []
    for (g, p, ours, theirs, q, target), m in zip(goals, MAP_METHODS):
        lo, med, hi = spread[m]
        rows.append([g, ms(ours), ms(theirs), f"{lo:.3f}", f"{med:.3f}", f"{hi:.3f}", f"≤ {target:g}",
                     "yes" if med <= target else "**no**"])
    lines.append(table(["goal", "with map (ms)", "--flat (ms)", "ratio min", "median", "max", "target",
                        "met"], rows) + "\n")
    rows = []
    for m in MAP_METHODS:
        a = size(os.path.join(work, f"small-map-{m}.sfx")) - stub_size
        b = size(os.path.join(work, f"small-flat-{m}.sfx")) - stub_size
        rows.append([m, f"{a:,}", f"{b:,}", f"{a - b:,} ({(a - b) / b:.2%})"])
    lines.append("Archive bytes without the stub:\n")
    lines.append(table(["method", "with map", "--flat", "the map member"], rows) + "\n")
    return "\n".join(lines)


def splice_section(text, section, before):
    """text with its path map section replaced by section, or section put
    in before the line 'before' or at the end."""
    lines = text.split("\n")
    if MAP_HEADING in lines:
        start = lines.index(MAP_HEADING)
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    elif before in lines:
        start = end = lines.index(before)
    else:
        start = end = len(lines)
    return "\n".join(lines[:start] + section.split("\n") + lines[end:])


def time_group(group, rounds, prepare, scratch):
    """Median seconds per label and the per-round times."""
    per_round = []
    n = len(group)
    for r in range(rounds + 1):
        order = group[r % n:] + group[:r % n]
        out = os.path.join(scratch, "round.json")
        argv = ["hyperfine", "-N", "--runs", "1", "--style", "none", "--export-json", out]
        for label, cmd in order:
            if prepare:
                argv += ["--prepare", prepare]
            argv += ["--command-name", label, cmd]
        run(argv)
        results = json.load(open(out))["results"]
        if r > 0:
            per_round.append({res["command"]: res["times"][0] for res in results})
    medians = {label: statistics.median(t[label] for t in per_round) for label, _ in group}
    return medians, per_round


def ratio(per_round, ours, theirs):
    return statistics.median(t[ours] / t[theirs] for t in per_round)


def peak_rss_kib(cmd, prepare):
    if prepare:
        subprocess.run(prepare, shell=True, check=True)
    with tempfile.NamedTemporaryFile("r") as f:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", f.name] + cmd.split(),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(f.read().split()[-1])


def heap_allocs(argv, cwd):
    out = subprocess.run(["valgrind"] + argv, cwd=cwd, capture_output=True, text=True)
    m = re.search(r"total heap usage: ([\d,]+) allocs", out.stderr)
    if not m:
        sys.exit(f"measure: no heap summary from valgrind {' '.join(argv)}")
    return int(m.group(1).replace(",", ""))


def needed_libraries(path):
    out = run(["readelf", "-d", path]).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def ms(seconds):
    return f"{seconds * 1000:.1f}"


def kib(n):
    return f"{n / 1024:,.1f} KiB"


def tool_version(argv, pattern=r"[\d.]+\S*"):
    try:
        out = subprocess.run(argv, capture_output=True, text=True)
        text = out.stdout + out.stderr
        m = re.search(pattern, text)
        return m.group(0) if m else "?"
    except OSError:
        return "?"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--stub", required=True)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--sevenzip-sfx", required=True)
    ap.add_argument("--revision", default="unknown")
    ap.add_argument("--out", required=True)
    ap.add_argument("--methods", required=True, help="the -m words packed, separated by spaces")
    ap.add_argument("--parts", choices=["all", "map"], default="all",
                    help="map: only the path map's row, put into the existing --out file")
    a = ap.parse_args()
    METHODS[:] = a.methods.split()
    work = os.path.abspath(a.work)
    scratch = tempfile.mkdtemp(prefix="morva-bench.")
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    map_made = (f"Made by `bench/run` on {now} from revision {a.revision}, {a.rounds} timing rounds "
                f"after a warm-up round.")

    print("checking the path map archives", file=sys.stderr)
    check_map_archives(work)
    print(f"timing the path map: {len(map_commands(work)[0])} extraction commands, {a.rounds} rounds",
          file=sys.stderr)
    map_medians, map_rounds = time_map(work, a.rounds, scratch)
    if a.parts == "map":
        shutil.rmtree(scratch, ignore_errors=True)
        section = map_section(map_medians, map_rounds, work, size(a.stub), map_made)
        old = open(a.out).read() if os.path.exists(a.out) else "# Benchmark results\n"
        text = splice_section(old, section, STUB_HEADING)
        # The hand-written notes at the end, as they are now.
        notes = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "notes.md")
        if os.path.exists(notes):
            note_text = open(notes).read()
            first = next((l for l in note_text.split("\n") if l.startswith("## ")), None)
            lines = text.split("\n")
            if first in lines:
                text = "\n".join(lines[:lines.index(first)]) + "\n" + note_text
        with open(a.out, "w") as f:
            f.write(text)
        print(section)
        print(f"written into {a.out}", file=sys.stderr)
        return

    print("checking the archives", file=sys.stderr)
    check_archives(work)

    times, rounds_of, rss = {}, {}, {}
    for p, _ in PAYLOADS:
        test, extract, dest = commands(work, p)
        fresh_dest = f"sh -c 'rm -rf {dest} && mkdir {dest}'"
        print(f"timing {p}: {len(test)} test commands, {a.rounds} rounds", file=sys.stderr)
        t_med, t_rounds = time_group(test, a.rounds, None, scratch)
        print(f"timing {p}: {len(extract)} extraction commands, {a.rounds} rounds", file=sys.stderr)
        x_med, x_rounds = time_group(extract, a.rounds, fresh_dest, scratch)
        times[p] = {**t_med, **x_med}
        rounds_of[p] = (t_rounds, x_rounds)
        rss[p] = {label: peak_rss_kib(cmd, None) for label, cmd in test}
        rss[p].update({label: peak_rss_kib(cmd, f"rm -rf {dest} && mkdir {dest}")
                       for label, cmd in extract})
        shutil.rmtree(dest, ignore_errors=True)

    print("counting heap allocations (valgrind)", file=sys.stderr)
    heap = {}
    for name, archive, members in [("one.sfx", "one.sfx", 1), ("small-best.sfx", "small-best.sfx", 1000)]:
        path = os.path.join(work, archive)
        heap[(members, "-T")] = heap_allocs([path, "-T"], work)
        dest = tempfile.mkdtemp(dir=scratch)
        heap[(members, "extract")] = heap_allocs([path], dest)
        shutil.rmtree(dest)
    dest = tempfile.mkdtemp(dir=scratch)
    heap_unzipsfx = heap_allocs([os.path.join(work, "small-zip.sfx"), "-t"], dest)
    shutil.rmtree(scratch, ignore_errors=True)

    stub_size = size(a.stub)
    sizes = {
        "morva-stub": (stub_size, needed_libraries(a.stub)),
        "unzipsfx (Info-ZIP UnZipSFX)": (size("/usr/bin/unzipsfx"), needed_libraries("/usr/bin/unzipsfx")),
        "7zCon.sfx (7-Zip console module)": (size(a.sevenzip_sfx), needed_libraries(a.sevenzip_sfx)),
    }

    # ---- goals ----
    # (goal, payload, ours label, theirs label, group, target per payload)
    GOALS = [
        ("stored -T vs cat", "store -T", "cat", 0, {"text": 1.2, "bin": 1.2, "small": 1.5}),
        ("stored extraction vs cp", "store extract", "cp -r", 1, {"text": 1.2, "bin": 1.2, "small": 1.2}),
        ("squashed -T vs uncompress", "squash -T", "uncompress -c", 0, {"text": 0.35, "bin": 0.30, "small": 0.40}),
        ("crunched -T vs uncompress -b12", "crunch -T", "uncompress -b12", 0, {"text": 0.45}),
        ("squeezed -T vs gzip -dc", "squeeze -T", "gzip -dc", 0, {"text": 0.50, "bin": 0.45, "small": 0.80}),
        ("best extraction vs unzipsfx", "best extract", "unzipsfx", 1, {"text": 0.35, "bin": 0.30, "small": 0.40}),
    ]
    goals = []  # (goal, payload, ours ms, theirs ms, ratio, target)
    for p, _ in PAYLOADS:
        tm = times[p]
        for g, ours, theirs, group, targets in GOALS:
            if p in targets:
                goals.append((g, p, tm[ours], tm[theirs], ratio(rounds_of[p][group], ours, theirs), targets[p]))
    goals += map_rows(map_medians, map_rounds)[0]
    kinds = list(dict.fromkeys(g[0] for g in goals))
    goals.sort(key=lambda g: kinds.index(g[0]))

    out = []
    cpu = "?"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    out.append("# Benchmark results\n")
    out.append(f"Made by `bench/run` on {now} from revision {a.revision}: {cpu}, {os.cpu_count()} cores, "
               f"Linux {platform.release()}; {a.rounds} timing rounds after a warm-up round, "
               f"the commands of a payload taking turns. Times are medians; a ratio is ours ÷ "
               f"theirs, the median of the ratios within each round (below 1: ours is faster or smaller).\n")
    out.append("Tools: hyperfine " + tool_version(["hyperfine", "--version"]) +
               ", gzip " + tool_version(["gzip", "--version"]) +
               ", Info-ZIP UnZip " + tool_version(["unzip", "-v"], r"(?<=UnZip )[\d.]+") +
               " and Zip " + tool_version(["zip", "-v"], r"(?<=Zip )[\d.]+") +
               ", ncompress " + tool_version(["compress", "-V"], r"(?<=compress )[\d.]+") +
               ", valgrind " + tool_version(["valgrind", "--version"], r"(?<=valgrind-)[\d.]+") + ".\n")
    out.append("Payloads (real files of this machine): " +
               "; ".join(desc for _, desc in PAYLOADS) + ". gzip, compress and cat work on the "
               "concatenation of a payload's files, unzipsfx on a `zip -9` of them.\n")

    out.append("## Goals\n")
    rows = []
    for g, p, ours, theirs, q, target in goals:
        rows.append([g, p, ms(ours), ms(theirs), f"{q:.2f}", f"≤ {target:g}",
                     "yes" if q <= target else "**no**"])
    q = stub_size / sizes["unzipsfx (Info-ZIP UnZipSFX)"][0]
    rows.append(["stub size vs unzipsfx (≤ 40 KiB hardened, libc only)", "",
                 f"{stub_size:,} B", f"{sizes['unzipsfx (Info-ZIP UnZipSFX)'][0]:,} B", f"{q:.2f}",
                 "≤ 40,960 B",
                 "yes" if stub_size <= 40960 and sizes["morva-stub"][1] == ["libc.so.6"] else "**no**"])
    stub_labels = [l for l in rss["text"] if l.endswith(" -T") or l.endswith(" extract")]
    peak = max(rss[p][l] for p, _ in PAYLOADS for l in stub_labels)
    rows.append(["peak resident memory of the stub, any command", "", f"{peak:,} KiB", "", "",
                 "≤ 2,048 KiB", "yes" if peak <= 2048 else "**no**"])
    equal = heap[(1, "-T")] == heap[(1000, "-T")] and heap[(1, "extract")] == heap[(1000, "extract")]
    rows.append(["heap allocations, 1 vs 1,000 members", "small",
                 f"{heap[(1000, '-T')]} (-T), {heap[(1000, 'extract')]} (extract)",
                 f"{heap[(1, '-T')]} (-T), {heap[(1, 'extract')]} (extract)", "", "equal",
                 "yes" if equal else "**no**"])
    out.append(table(["goal", "payload", "ours (ms)", "theirs (ms)", "ratio", "target", "met"], rows) + "\n")

    out.append("## Unpacking time (ms, median)\n")
    labels = [l for l, _ in commands(work, "text")[0]] + [l for l, _ in commands(work, "text")[1]]
    rows = [[f"`{l}`"] + [ms(times[p][l]) for p, _ in PAYLOADS] for l in labels]
    out.append("`-T` tests into the null device; the decompressors write to /dev/null; extraction "
               "writes the files into an empty directory.\n")
    out.append(table(["command", "text", "bin", "small"], rows) + "\n")

    out.append(map_section(map_medians, map_rounds, work, stub_size,
                           "Made in the same run as the figures above."))
    out.append(STUB_HEADING + "\n")
    rows = [[n, f"{s:,}", f"{s / stub_size:.2f}", ", ".join(libs)] for n, (s, libs) in sizes.items()]
    out.append(table(["self-extractor stub", "bytes", "÷ morva-stub", "shared libraries"], rows) + "\n")

    out.append("## Peak resident memory (KiB)\n")
    mem_labels = ["cat", "store -T", "squeeze -T", "crunch -T", "squash -T", "unzipsfx -t",
                  "uncompress -c", "gzip -dc", "cp -r", "store extract", "squash extract", "best extract",
                  "unzipsfx"]
    rows = [[f"`{l}`"] + [f"{rss[p][l]:,}" for p, _ in PAYLOADS] for l in mem_labels]
    out.append(table(["command", "text", "bin", "small"], rows) + "\n")
    out.append(f"Heap allocations of the stub (valgrind): 1-member archive {heap[(1, '-T')]} for `-T`, "
               f"{heap[(1, 'extract')]} for extraction; 1,000-member archive {heap[(1000, '-T')]} and "
               f"{heap[(1000, 'extract')]}. The extraction's allocations are glibc reading the local "
               f"time zone at its first use. unzipsfx -t on the 1,000-member zip: {heap_unzipsfx:,}.\n")

    out.append("## Compressed size\n")
    rows = []
    for p, _ in PAYLOADS:
        original = size(os.path.join(work, p + ".cat"))
        ours = size(os.path.join(work, f"{p}-best.sfx")) - stub_size
        z = size(os.path.join(work, p + ".zip"))
        c = size(os.path.join(work, p + ".Z"))
        g = size(os.path.join(work, p + ".gz"))
        rows.append([p, f"{original:,}", f"{ours:,} ({ours / original:.1%})", f"{z:,} ({z / original:.1%})",
                     f"{c:,} ({c / original:.1%})", f"{g:,} ({g / original:.1%})",
                     f"{ours / z:.2f}", f"{ours / c:.2f}"])
    out.append("Archive bytes without the stub; zip's archive holds the same member files, compress and "
               "gzip compress their concatenation as one stream.\n")
    out.append(table(["payload", "original", "morva-make -m best", "zip -9", "compress", "gzip -9",
                      "ours ÷ zip", "ours ÷ compress"], rows) + "\n")
    rows = []
    for m in METHODS:
        row = [m]
        for p, _ in PAYLOADS:
            original = size(os.path.join(work, p + ".cat"))
            row.append(f"{(size(os.path.join(work, f'{p}-{m}.sfx')) - stub_size) / original:.1%}")
        rows.append(row)
    out.append("Each method's archive as a share of the original:\n")
    out.append(table(["method", "text", "bin", "small"], rows) + "\n")

    # The reading of the figures is written by hand and kept beside them.
    notes = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "notes.md")
    if os.path.exists(notes):
        out.append(open(notes).read())
    text = "\n".join(out)
    with open(a.out, "w") as f:
        f.write(text)
    print(text)
    print(f"written to {a.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
