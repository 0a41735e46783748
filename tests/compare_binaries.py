#!/usr/bin/env python3
"""Runs a seeded sample of command lines through two builds of vorn and
compares what each prints and returns, byte for byte.

    tests/compare_binaries.py OLD_VORN NEW_VORN [SEED]

The sample holds plans, top-offs, the fill sheet, JSON, best, refusals of
every kind, and the station's listings and plans on copies of one station.
Every line must come out the same from both, except where the new build
mends what the old one did: a refusal of the compact form of a line with
vorn's options gains one line, its reason, after the error line, and too
many words with vorn's options are refused where the usage text was
printed with status 0.  The
script prints the counts of each kind and every other difference, and
exits 1 when there is one.  It is a check to run by hand between two
builds; CI does not run it.
"""

import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

INPUT_ERROR = "** Error in input arguments\n"
USAGE = (b"vorn trimix calculator v1.1 by The vorn developers <vorn@example.org>\n"
         b"Usage: vorn <target mix> [starting mix]\n"
         b"or:    vorn -t <topoff pressure> <starting mix>\n"
         b"Mixes are given as e.g. 18/45@200\n")


def run(binary, args, station):
    env = {"PATH": "/usr/bin:/bin", "LANG": "C", "TZ": "UTC",
           "HOME": os.path.dirname(station), "VORN_STATION": station}
    p = subprocess.run([binary] + args, capture_output=True, env=env)
    return p.returncode, p.stdout, p.stderr


def mix(rng, top=None):
    o2 = rng.choice([10, 12, 15, 18, 21, 21, 28, 32, 36, 50, 100, 0])
    he = rng.choice([0, 0, 20, 35, 45, 55, 70, 100 - o2])
    if o2 + he > 100:
        he = 100 - o2
    pressure = top if top is not None else rng.choice(
        [100, 150, 200, 207, 220, 232, 250, 300, 232.5, 3000])
    return "%s/%s@%s" % (o2, he, pressure)


def plan_line(rng):
    words = []
    for option, chance in (("-r", 0.4), ("--psi", 0.15), ("-v", 0.2),
                           ("--json", 0.15), ("--top=32/0", 0.1),
                           ("--o2-first", 0.1)):
        if rng.random() < chance:
            words.append(option)
    if rng.random() < 0.1 and "-r" in words:
        words.append(rng.choice(["--temp=30", "--temp 86F", "--fill-temp=40"]))
    if rng.random() < 0.1:
        words += ["--volume=12", "--price=0.01/0.05"]
    if rng.random() < 0.05:
        words += ["--volume=2x12", "--he-bank=50@200,50@150", "--o2-bank=50@180"]
    kind = rng.random()
    if kind < 0.15:
        target = rng.choice([150, 200, 232])
        words += ["-t", str(target), mix(rng, rng.choice([0, 50, 100, 120]))]
    elif kind < 0.25:
        words += ["best", rng.choice(["30", "45", "60", "75", "100ft", "300"])]
    else:
        target = rng.choice([200, 232, 250, 300])
        words.append(mix(rng, target))
        if rng.random() < 0.6:
            words.append(mix(rng, rng.choice([0, 50, 80, 100, 150])))
    # Slips that both builds refuse: a typo, a comma, an option too late.
    slip = rng.random()
    if slip < 0.05:
        words[-1] = words[-1].replace("0", "O", 1)
    elif slip < 0.08:
        words[-1] = words[-1] + ",5"
    elif slip < 0.10:
        words.append("-r")
    return [w for word in words for w in word.split(" ")]


def without_times(value):
    """A JSON value with every "time" member taken out."""
    if isinstance(value, dict):
        return {k: without_times(v) for k, v in value.items() if k != "time"}
    if isinstance(value, list):
        return [without_times(v) for v in value]
    return value


def reason_of(binary, args, station):
    """The reason that -v gives for args: its first line."""
    err = run(binary, ["-v"] + args, station)[2]
    return err[:err.find(b"\n") + 1]


def first_form(args):
    """No option but -t, -h and --help, no command word."""
    for a in args:
        if a == "best" or (a.startswith("-") and a not in ("-t", "-h", "--help")
                           and not a[1:2].isdigit()):
            return False
    return True


def make_station(binary, folder):
    station = os.path.join(folder, "station.db")
    for args in (["bank", "he", "50@200,50@150,50@250"],
                 ["bank", "o2", "50@180"],
                 ["--top=32/0", "bank", "top", "50@220"],
                 ["price", "0.01/0.05/0.002"],
                 ["--volume=12", "--working=232", "--test-due=2031-01-01",
                  "--owner=Ann", "cylinder", "D1234"],
                 ["--volume=2x12", "--working=300", "cylinder", "T7"],
                 ["--volume=11.1", "cylinder", "AL80"]):
        code, _, err = run(binary, args, station)
        assert code == 0, (args, err)
    for target in ("18/45@200", "32/0@232", "21/35@232"):
        code, _, err = run(binary, ["--cylinder=D1234", "--log", "--blender=Bob",
                                    target], station)
        assert code == 0, err
    code, _, err = run(binary, ["--by=Eve", "analysed", "1", "18.2/44.6"],
                       station)
    assert code == 0, err
    return station


def main():
    old, new = sys.argv[1], sys.argv[2]
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 27
    rng = random.Random(seed)
    counts = {"same": 0, "reason added": 0, "refused, was usage": 0,
              "different": 0}
    kinds = {}
    work = tempfile.mkdtemp(prefix="vorn-compare-")
    try:
        station = make_station(old, os.path.join(work, "made"))
        lines = [plan_line(rng) for _ in range(2500)]
        listings = [["bank"], ["--json", "bank"], ["--psi", "bank"], ["price"],
                    ["--json", "price"], ["cylinder"], ["--json", "cylinder"],
                    ["--psi", "cylinder"], ["cylinder", "D1234"],
                    ["--json", "cylinder", "T7"], ["log"], ["--json", "log"],
                    ["--csv", "log"], ["--since=2000-01-01", "log"],
                    ["--cylinder=D1234", "--csv", "log"]]
        station_plans = []
        for _ in range(300):
            words = [rng.choice(["--cylinder=D1234", "--cylinder=T7",
                                 "--cylinder=AL80"])]
            for option, chance in (("-r", 0.5), ("--json", 0.3),
                                   ("--psi", 0.1), ("--top=32/0", 0.1),
                                   ("--no-booster", 0.05)):
                if rng.random() < chance:
                    words.append(option)
            words.append(mix(rng, rng.choice([150, 200, 207, 232])))
            if rng.random() < 0.5:
                words.append(mix(rng, rng.choice([0, 50, 80])))
            station_plans.append(words)
        logged = []
        for _ in range(120):
            words = ["--cylinder=" + rng.choice(["D1234", "T7", "AL80"]),
                     "--log", "--blender=Bob"]
            if rng.random() < 0.4:
                words.append("-r")
            if rng.random() < 0.3:
                words.append("--json")
            words.append(mix(rng, rng.choice([150, 200, 232])))
            logged.append(words)
        for group, args_list in (("plans", lines), ("listings", listings),
                                 ("station plans", station_plans)):
            for args in args_list:
                copies = []
                for name in ("old", "new"):
                    folder = os.path.join(work, name)
                    os.makedirs(folder, exist_ok=True)
                    shutil.copy(station, os.path.join(folder, "station.db"))
                    copies.append(os.path.join(folder, "station.db"))
                a = run(old, args, copies[0])
                b = run(new, args, copies[1])
                kinds[group] = kinds.get(group, 0) + 1
                if a == b:
                    counts["same"] += 1
                elif (a[0] == b[0] == 255 and a[1] == b[1] and
                      a[2] == INPUT_ERROR.encode() and not first_form(args) and
                      b[2].startswith(INPUT_ERROR.encode() + b"vorn: ") and
                      b[2].count(b"\n") == 2 and
                      # -v and --json together are compact; a -v more
                      # would only be given twice.
                      ("-v" in args or
                       b[2] == INPUT_ERROR.encode() + reason_of(new, args,
                                                                copies[1]))):
                    counts["reason added"] += 1
                elif (a[0] == 0 and a[1] == USAGE and b[0] == 255 and
                      not first_form(args) and "-h" not in args):
                    # Too many words with an option: refused with the word
                    # that does not fit, where the usage text said nothing.
                    counts["refused, was usage"] += 1
                else:
                    counts["different"] += 1
                    print("DIFFERENT:", args)
                    print("  old:", a)
                    print("  new:", b)
        # Logged fills, one after another on a station of each build's own:
        # the same sheets, and the same banks and log after each.
        copies = []
        for name in ("old-log", "new-log"):
            folder = os.path.join(work, name)
            os.makedirs(folder, exist_ok=True)
            shutil.copy(station, os.path.join(folder, "station.db"))
            copies.append(os.path.join(folder, "station.db"))
        for args in logged:
            a = run(old, args, copies[0])
            b = run(new, args, copies[1])
            kinds["logged fills"] = kinds.get("logged fills", 0) + 1
            banks = [run(binary, ["--json", "bank"], c)
                     for binary, c in ((old, copies[0]), (new, copies[1]))]
            if a == b and banks[0] == banks[1]:
                counts["same"] += 1
            else:
                counts["different"] += 1
                print("DIFFERENT:", args)
                print("  old:", a, banks[0])
                print("  new:", b, banks[1])
        # The logs, but for the instants they were logged at.
        for args in (["log"], ["--json", "log"]):
            a = run(old, args, copies[0])
            b = run(new, args, copies[1])
            if args[0] == "--json":
                a = (a[0], without_times(json.loads(a[1])), a[2])
                b = (b[0], without_times(json.loads(b[1])), b[2])
            kinds["listings"] += 1
            counts["same" if a == b else "different"] += 1
            if a != b:
                print("DIFFERENT:", args)
    finally:
        shutil.rmtree(work)
    print("lines:", ", ".join("%s %d" % kv for kv in kinds.items()))
    print("outcomes:", ", ".join("%s %d" % kv for kv in counts.items()))
    return 1 if counts["different"] else 0


if __name__ == "__main__":
    sys.exit(main())
