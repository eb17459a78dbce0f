"""Gathers the figures that scripts/bench.sh collected into one table, with the
goal beside each figure and whether the figure meets it.

The results directory holds:
  gb_<name>.json      Google Benchmark's JSON output of one binary run
  py<N>_<name>.json   one JSON object printed by bench/<name>.py --json under
                      Python N; an object may carry "goals": {key: text} for
                      keys of its own that the table does not know
  py<N>_<name>.txt    what a timing script printed when it gave no JSON
Each figure is the minimum and the median of single calls (the benchmarks
time call by call); on a shared machine those two are the ones to trust."""
import glob
import json
import os
import sys

DASH = "\u2014"


def load(path):
    with open(path) as f:
        return json.load(f)


def repetitions(results, stem):
    """Every iteration run of each benchmark of one binary, by name; more than
    one when the binary ran with --benchmark_repetitions."""
    path = os.path.join(results, "gb_%s.json" % stem)
    if not os.path.exists(path):
        return {}
    out = {}
    for run in load(path).get("benchmarks", []):
        if run.get("run_type", "iteration") == "iteration":
            out.setdefault(run["run_name"].replace("/manual_time", ""), []).append(run)
    return out


def runs(results, stem):
    """The (first) run of each benchmark of one binary, by name."""
    return dict((name, found[0]) for name, found in repetitions(results, stem).items())


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2.0


def verdict(ok):
    return "yes" if ok else "NO"


class Table(object):
    def __init__(self):
        self.rows = []

    def add(self, figure, measured, goal=DASH, met=None):
        self.rows.append((figure, measured, goal, DASH if met is None else verdict(met)))

    def missing(self, figure, why="not run"):
        self.add(figure, "(%s)" % why)

    def text(self):
        header = ("figure", "measured", "goal", "met")
        widths = [max(len(r[i]) for r in self.rows + [header]) for i in range(4)]
        line = "  ".join("%-*s" for _ in widths)
        out = [line % sum(zip(widths, header), ()), line % sum(zip(widths, ["-" * w for w in widths]), ())]
        out += [line % sum(zip(widths, r), ()) for r in self.rows]
        return "\n".join(out)


def error_of(run):
    return run.get("error_message") if run.get("error_occurred") else None


def module_call(table, results):
    found = False
    for path in sorted(glob.glob(os.path.join(results, "py*_bench_sim_read_reg.json"))):
        found = True
        d = load(path)
        table.add("QXPhyReadReg / no-op call, Python %s (%d rounds)" % (d["python"], d["rounds"]),
                  "min %.3f / med %.3f / max %.3f" % (d["ratio_min"], d["ratio_median"], d["ratio_max"]),
                  "<= 1.25 (median)", d["ratio_median"] <= 1.25)
    if not found:
        table.missing("QXPhyReadReg / no-op call")


def delay(table, run, label):
    if run is None:
        return table.missing("LptDelay, " + label)
    if error_of(run):
        return table.missing("LptDelay, " + label, error_of(run))
    lo, med = run["min_us"], run["median_us"]
    table.add("LptDelay, %s (clock reading %.0f ns off)" % (label, run["clock_reading_ns"]),
              "min %.3f / med %.3f us" % (lo, med), "1.0 <= min <= 1.10 us", 1.0 <= lo <= 1.10)


def delays(table, results):
    real = runs(results, "bench_lpt").get("BM_LptDelay")
    delay(table, real, "real counter %s" % hz_text(real))
    emulated = []
    for path in glob.glob(os.path.join(results, "gb_bench_lpt_counter_*.json")):
        stem = os.path.basename(path)[3:-5]
        emulated.append((int(stem.rsplit("_", 1)[1]), runs(results, stem).get("BM_LptDelay")))
    for _, run in sorted(emulated, key=lambda e: e[0]):
        delay(table, run, "emulated counter %s" % hz_text(run))


def hz_text(run):
    if run is None or "counter_hz" not in run:
        return ""
    return "%s Hz" % format(int(round(run["counter_hz"])), ",")


def frames(table, results):
    lpt = runs(results, "bench_lpt")
    kinds = [
        ("BM_LptReadFrame", "read frame", "<= 1.15 (median)", 1.15, ""),
        ("BM_LptReadFrameSlowPort", "read frame at 1 us per port access", "<= 1.20 (median)", 1.20, ""),
        ("BM_LptWriteFrame", "write frame", DASH, None, ""),
        ("BM_LptReadMem", "memory-window read", DASH, None, "/byte"),
        ("BM_LptWriteMem", "memory-window write", DASH, None, "/byte"),
    ]
    for name, what, goal, limit, unit in kinds:
        for wiring in (1, 2, 3):
            run = lpt.get("%s/wiring:%d" % (name, wiring))
            label = "%s / floor, wiring %d" % (what, wiring)
            if run is None or error_of(run):
                table.missing(label, error_of(run) if run else "not run")
                continue
            if unit:
                label = "%s (%d-byte transfer)" % (label, run["bytes"])
            measured = "min %.3f / med %.3f (med %.1f us%s, floor %.1f)" % (
                run["min_vs_floor"], run["median_vs_floor"], run["median_us"], unit, run["floor_us"])
            if "access_floor_us" in run:
                measured += "; med %.3f of its %.1f us of accesses at %.3f us each as measured" % (
                    run["median_vs_access_floor"], run["access_floor_us"], run["measured_access_us"])
                # Where the accesses alone pass the goal, the frame is held to them.
                if limit is not None and run["access_floor_us"] > limit * run["floor_us"]:
                    table.add(label, measured, "<= 1.05 of its accesses (median)",
                              run["median_vs_access_floor"] <= 1.05)
                    continue
            table.add(label, measured, goal, None if limit is None else run["median_vs_floor"] <= limit)


# The frame goals on the virtual clock hold for counters of 10 MHz or more;
# a slower one (the 3.58 MHz ACPI timer) is shown for what it costs.
MODEL_GOALS_FROM_HZ = 10000000


def model_frames(table, results):
    """Read frames on the virtual clock (bench_lpt_model), one run per counter
    frequency: the line's own figures, with each access and counter reading
    taking a set time and the emulator none."""
    found = []
    for path in glob.glob(os.path.join(results, "gb_bench_lpt_model_*.json")):
        stem = os.path.basename(path)[3:-5]
        found.append((int(stem.rsplit("_", 1)[1]), runs(results, stem)))
    if not found:
        return table.missing("read frame on the virtual clock")
    for hz, model in sorted(found, key=lambda f: -f[0]):
        for slow, goal, limit in ((0, "<= 1.15", 1.15), (1, "<= 1.20", 1.20)):
            for wiring in (1, 2, 3):
                run = model.get("BM_LptModelReadFrame/wiring:%d/slow:%d" % (wiring, slow))
                label = "read frame / floor, virtual clock, %s Hz counter, %s, wiring %d" % (
                    format(hz, ","), "1 us per access" if slow else "free accesses", wiring)
                if run is None or error_of(run):
                    table.missing(label, error_of(run) if run else "not run")
                    continue
                measured = "%.3f (%.1f us, floor %.1f; readings %.0f ns)" % (
                    run["median_vs_floor"], run["median_us"], run["floor_us"], run["reading_ns"])
                if hz < MODEL_GOALS_FROM_HZ:
                    table.add(label, measured, "%s (goals from 10 MHz on)" % DASH)
                    continue
                if run.get("access_floor_us", 0) > run["floor_us"]:
                    over = run["median_us"] / run["access_floor_us"]
                    measured += "; its accesses alone take %.1f us (%.3f), the frame %.3f of them" % (
                        run["access_floor_us"], run["access_floor_us"] / run["floor_us"], over)
                    # No frame is quicker than its accesses: where they alone
                    # pass the goal, the frame is held to them instead.
                    if run["access_floor_us"] > limit * run["floor_us"]:
                        table.add(label, measured, "<= 1.05 of its accesses", over <= 1.05)
                        continue
                table.add(label, measured, goal, run["median_vs_floor"] <= limit)


def model_mixed(table, results):
    """Frames on the virtual clock over ports of mixed access costs (cheap
    reads, control writes cheaper than data writes, held-up accesses with a
    shorter cycle after the hold-up, jittered counter readings): per counter
    rate and wiring, the shortest gap before a delayed change and before a
    delayed sample over every frame of the run, and the read frame's ratio."""
    found = []
    for path in glob.glob(os.path.join(results, "gb_bench_lpt_model_*.json")):
        stem = os.path.basename(path)[3:-5]
        found.append((int(stem.rsplit("_", 1)[1]), runs(results, stem)))
    for hz, model in sorted(found, key=lambda f: -f[0]):
        for wiring in (1, 2, 3):
            for landing, where in ((0, "landing as the cycle begins"), (1, "landing as it ends")):
                run = model.get("BM_LptModelMixedCosts/wiring:%d/landing:%d" % (wiring, landing))
                label = "mixed access costs, %s Hz counter, wiring %d, %s" % (format(hz, ","), wiring, where)
                if run is None or error_of(run):
                    table.missing(label, error_of(run) if run else "not run")
                    continue
                change = run.get("shortest_gap_before_change_us")
                table.add("%s: shortest gap before a delayed change (%d changes)" % (label, run["delayed_changes"]),
                          "%.3f us" % change, ">= 1.000 us", change >= 1.0)
                sample = run.get("shortest_gap_before_sample_us")
                if sample is not None:
                    table.add("%s: shortest gap before a delayed sample (%d samples)" % (
                        label, run["delayed_samples"]), "%.3f us" % sample, ">= 1.000 us", sample >= 1.0)
                measured = "%.3f of floor (%.1f us, floor %.1f); %.3f of its accesses" % (
                    run["median_vs_floor"], run["median_us"], run["floor_us"], run["median_vs_access_floor"])
                # The frame goals are set for accesses of a microsecond each;
                # here they show what mixed costs take beyond them.
                if wiring == 3:
                    table.add("%s: read frame / its accesses" % label, measured,
                              "<= 1.05 (as at 1 us per access)", run["median_vs_access_floor"] <= 1.05)
                else:
                    table.add("%s: read frame / floor" % label, measured, "<= 1.20 (as at 1 us per access)",
                              run["median_vs_floor"] <= 1.20)


def ppdev_frames(table, results):
    """The frames through the kernel's parallel-port devices, beside the raw
    path's: time over the same floor, and the requests they took."""
    raw, kernel = runs(results, "bench_lpt"), runs(results, "bench_lpt_ppdev")
    kinds = (("BM_LptReadFrame", "read frame"), ("BM_LptWriteFrame", "write frame"))
    for name, what in kinds:
        for wiring in (1, 2, 3):
            key = "%s/wiring:%d" % (name, wiring)
            run = kernel.get(key)
            label = "%s / floor, wiring %d, ppdev (emulated kernel, one real ioctl each)" % (what, wiring)
            if run is None or error_of(run):
                table.missing(label, error_of(run) if run else "not run")
                continue
            beside = raw.get(key)
            raw_text = "; raw med %.3f" % beside["median_vs_floor"] if beside and not error_of(beside) else ""
            table.add(label, "min %.3f / med %.3f (med %.1f us, floor %.1f%s)" % (
                run["min_vs_floor"], run["median_vs_floor"], run["median_us"], run["floor_us"], raw_text))
            table.add("ioctls per bit, %s wiring %d (port accesses per bit %.3f)" % (
                what, wiring, run["port_accesses_per_bit"]), "%.3f (%.3f per access)" % (
                run["ioctls_per_bit"], run["ioctls_per_access"]),
                "1 per port access", abs(run["ioctls_per_access"] - 1) < 1e-9)


def jtag(table, results):
    j = runs(results, "bench_jtag")
    for name, key, what in (("BM_JtagReadReg", "calls_per_read", "read"),
                            ("BM_JtagWriteReg", "calls_per_write", "write")):
        run = j.get(name)
        label = "JTAG library calls per register %s" % what
        if run is None or error_of(run):
            table.missing(label)
            continue
        table.add(label, "%.2f" % run[key], "4", abs(run[key] - 4) < 1e-9)
    run = j.get("BM_JtagReadMem")
    if run is not None and not error_of(run):
        table.add("JTAG library calls per memory-window byte read (64 bytes)", "%.2f" % run["calls_per_byte"])
    m = runs(results, "bench_jtag_mpsse")
    for name, key, what, goal in (("BM_MpsseReadReg", "transfers_per_read", "register read", 2),
                                  ("BM_MpsseWriteReg", "transfers_per_write", "register write", 2),
                                  ("BM_MpsseReadMem", "transfers_per_byte", "memory-window byte read", 2),
                                  ("BM_MpsseWriteMem", "transfers_per_byte", "memory-window byte written", 2)):
        run = m.get(name)
        label = "MPSSE USB transfers per %s" % what
        if run is None or error_of(run):
            table.missing(label)
            continue
        table.add("%s (%.1f bytes out, %.1f in per transfer)" % (label, run["bytes_per_write"], run["bytes_per_read"]),
                  "%.2f" % run[key], "<= %d" % goal, run[key] <= goal + 1e-9)


def firmware(table, results):
    fw = runs(results, "bench_firmware")
    sizes = ((64 << 10, "64 KiB"), (1 << 20, "1 MiB"), (16 << 20, "16 MiB"))
    for size, text in sizes:
        run = fw.get("BM_InstallFirmware/bytes:%d" % size)
        label = "firmware download, %s image" % text
        if run is None or error_of(run):
            table.missing(label, error_of(run) if run else "not run")
            continue
        table.add(label, "%.4f transfers/KiB; min %.3f / med %.3f us/KiB" % (
            run["transfers_per_kib"], run["min_us_per_kib"], run["median_us_per_kib"]))
    run = fw.get("BM_InstallFirmware/bytes:%d" % sizes[0][0])
    if run is not None and not error_of(run):
        table.add("firmware download, fixed part taken off above", "med %.1f us" % run["fixed_us"])


def listing(table, results):
    dt = repetitions(results, "bench_device_table")
    labels = (("ConfigurationRunEverythingOff", "configuration run, everything off"),
              ("ConfigurationRunSimulationOn", "configuration run, simulation on"),
              ("EnumDevicePastTheEnd", "QXPhyEnumDevice past the end"),
              ("EnumDeviceSimulatedList", "listing of the simulated devices (all rows + end)"))
    for name, label in labels:
        found = dt.get(name)
        if not found or error_of(found[0]):
            table.missing(label, error_of(found[0]) if found else "not run")
            continue
        # Each repetition's figure is a mean over many calls; min and median
        # are taken over the repetitions.
        times = [run["real_time"] for run in found]
        devices = " (%d devices)" % found[0]["devices"] if "devices" in found[0] else ""
        table.add(label + devices, "min %.1f / med %.1f %s (%d repetitions)" % (
            min(times), median(times), found[0]["time_unit"], len(times)))


KNOWN_SCRIPTS = ("bench_sim_read_reg",)


def other_scripts(table, results):
    """Figures of timing scripts this table has no row for: every number
    their JSON object holds, beside the goal the object names for it."""
    texts = []
    for path in sorted(glob.glob(os.path.join(results, "py*_*.json"))):
        stem = os.path.basename(path)[:-5]
        version, name = stem.split("_", 1)
        if name in KNOWN_SCRIPTS:
            continue
        d = load(path)
        goals = d.get("goals", {})
        for key in sorted(d):
            if isinstance(d[key], (int, float)) and not isinstance(d[key], bool):
                table.add("%s %s (Python %s)" % (name, key, version[2:]), "%.4g" % d[key], goals.get(key, DASH))
    for path in sorted(glob.glob(os.path.join(results, "py*_*.txt"))):
        with open(path) as f:
            texts.append("== %s\n%s" % (os.path.basename(path)[:-4], f.read().rstrip()))
    return texts


def main():
    results = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "bench", "results")
    table = Table()
    module_call(table, results)
    delays(table, results)
    frames(table, results)
    model_frames(table, results)
    model_mixed(table, results)
    ppdev_frames(table, results)
    jtag(table, results)
    firmware(table, results)
    listing(table, results)
    texts = other_scripts(table, results)
    print(table.text())
    for text in texts:
        print()
        print(text)
    # The machine the figures came from, so a reader can weigh them.
    contexts = sorted(glob.glob(os.path.join(results, "gb_*.json")))
    if contexts:
        c = load(contexts[0]).get("context", {})
        print()
        print("%s, %s CPUs, load average %s, Google Benchmark library built as %s" % (
            c.get("host_name", "?"), c.get("num_cpus", "?"),
            " ".join("%.2f" % x for x in c.get("load_avg", [])), c.get("library_build_type", "?")))


if __name__ == "__main__":
    main()
