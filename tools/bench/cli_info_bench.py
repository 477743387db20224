#!/usr/bin/env python3
"""The time from starting `quillon-cli info` to its output, with a (simulated) ScanTool present:
each run from the process's start to its first byte on standard output and to its exit; prints
the median, the fastest and the slowest of the runs.

  tools/bench/cli_info_bench.py [path of quillon-cli] [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from e2e import ROOT, Scratch, Simulator  # noqa: E402


def one_run(cli, env):
    start = time.perf_counter()
    proc = subprocess.Popen([cli, "info"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    first = proc.stdout.read(1)
    output = time.perf_counter() - start
    proc.stdout.read()
    proc.stdout.close()
    if proc.wait() != 0 or not first:
        raise RuntimeError("quillon-cli info failed")
    return output, time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli", nargs="?", default=os.path.join(ROOT, "build", "app", "quillon-cli"))
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    scratch = Scratch("quillon-cli-bench-")
    sim = Simulator(scratch.dir)
    try:
        env = dict(os.environ, LANG="C", **sim.env())
        one_run(args.cli, env)  # warm the caches once
        runs = [one_run(args.cli, env) for _ in range(args.runs)]
    finally:
        sim.stop()
        scratch.remove()
    for i, name in enumerate(("to output", "to exit")):
        times = [r[i] * 1000 for r in runs]
        print(f"quillon-cli info {name:9}: median {statistics.median(times):6.1f} ms, "
              f"fastest {min(times):6.1f} ms, slowest {max(times):6.1f} ms ({len(times)} runs)")


if __name__ == "__main__":
    main()
