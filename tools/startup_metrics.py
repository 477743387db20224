#!/usr/bin/env python3
"""Start-up figures of the program: the time from starting the executable to its first painted
frame, and its resident memory (VmRSS) once it has been idle for a few seconds, each beside the
same figures of a bare frameless Qt window of the same size that draws one line of text
(tools/bench/bare_window.cpp), measured in the same run, and the two ratios.

    tools/startup_metrics.py [path of quillon] [--reference PATH] [--runs N] [--idle SECONDS]

Each run starts a copy of the executable in a scratch folder with the data it ships beside it
(lang.ini, the trouble-code list, the manual) and no ScanTool visible, under a virtual X server
when no display is set; the program and the reference take turns, so that both meet the same
load.  Both print "first-paint <monotonic ns>" on their first paint when
QUILLON_REPORT_FIRST_PAINT=1 is set.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(exe, idle):
    scratch = tempfile.mkdtemp(prefix="quillon-metrics-")
    try:
        os.makedirs(os.path.join(scratch, "dev"))
        os.makedirs(os.path.join(scratch, "sys", "class", "tty"))
        copy = os.path.join(scratch, os.path.basename(exe))
        shutil.copy2(exe, copy)
        for data in ("lang.ini", "DtcLookup", "manual"):
            source = os.path.join(os.path.dirname(exe), data)
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(scratch, data))
            elif os.path.isfile(source):
                shutil.copy2(source, scratch)
        env = dict(os.environ, QUILLON_REPORT_FIRST_PAINT="1", QUILLON_ONLINE="0",
                   QUILLON_DEV_DIR=os.path.join(scratch, "dev"),
                   QUILLON_SYSFS_ROOT=os.path.join(scratch, "sys"))
        start = time.monotonic_ns()
        proc = subprocess.Popen([copy], cwd=scratch, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        first_paint_ms = None
        try:
            for line in proc.stderr:
                if line.startswith("first-paint "):
                    first_paint_ms = (int(line.split()[1]) - start) / 1e6
                    break
            time.sleep(idle)
            rss_kib = None
            with open(f"/proc/{proc.pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        rss_kib = int(line.split()[1])
        finally:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        return first_paint_ms, rss_kib
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def summary(name, values, unit):
    return (f"{name}: median {statistics.median(values):.1f} {unit} "
            f"(min {min(values):.1f}, max {max(values):.1f}) over {len(values)} runs")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe", nargs="?", default=os.path.join(here, "..", "build", "app", "quillon"))
    parser.add_argument("--reference",
                        default=os.path.join(here, "..", "build", "tools", "bench", "bare_window"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=3.0)
    args = parser.parse_args()
    exe = os.path.abspath(args.exe)
    reference = os.path.abspath(args.reference)
    for path in (exe, reference):
        if not os.access(path, os.X_OK):
            sys.exit(f"no executable at {path}; build first (tools/build.sh)")
    if not os.environ.get("DISPLAY") and not os.environ.get("QUILLON_METRICS_UNDER_XVFB"):
        env = dict(os.environ, QUILLON_METRICS_UNDER_XVFB="1")
        xvfb = os.path.join(here, "..", "tests", "support", "xvfb.sh")
        cmd = ["bash", xvfb, sys.executable, os.path.abspath(__file__), exe,
               "--reference", reference, "--runs", str(args.runs), "--idle", str(args.idle)]
        sys.exit(subprocess.call(cmd, env=env))

    figures = {"program": ([], []), "reference": ([], [])}
    for n in range(args.runs):
        for name, path in (("program", exe), ("reference", reference)):
            ms, kib = one_run(path, args.idle)
            print(f"run {n + 1} {name}: first paint {ms:.1f} ms, idle VmRSS {kib / 1024:.1f} MiB"
                  if ms is not None and kib is not None else f"run {n + 1} {name}: no figures")
            if ms is not None:
                figures[name][0].append(ms)
            if kib is not None:
                figures[name][1].append(kib / 1024)
    for name, (paints, rss) in figures.items():
        if paints:
            print(summary(f"{name} first paint", paints, "ms"))
        if rss:
            print(summary(f"{name} idle VmRSS after {args.idle:g} s", rss, "MiB"))
    (paints, rss), (ref_paints, ref_rss) = figures["program"], figures["reference"]
    if paints and ref_paints:
        print(f"first paint ratio: {statistics.median(paints) / statistics.median(ref_paints):.2f}")
    if rss and ref_rss:
        print(f"idle memory ratio: {statistics.median(rss) / statistics.median(ref_rss):.2f}")


if __name__ == "__main__":
    main()
