#!/usr/bin/env python3
"""qrninfo's run time by the number of registered copies, under Wine (run by scripts/run-bench).

For each size, the prefix's INSTALLEDCOPIES holds that many registrations, each of a folder
laid out as a copy (BIN with the two DLLs, FUNCTION, java with an archive; the files are
hard links), listed before the registration of the install tree that qrninfo runs from, so
that the library's lookup walks them all. Each of `qrninfo --copies`, `--check` and
`--check --all` is run in turn, round after round, and the median of each is taken: the
rounds interleave, so that a change in the machine's load falls on all three alike.

usage: qrninfo_bench.py --build-dir B --wine-run W --prefix P [--sizes 100,1000,10000]
                        [--rounds N] [--cpu N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LIBRARY = "QRNINSTALL_ZUDUVED364.dll"
SERVICE = "QRNOSSE_ZUDUVED364.dll"
COPIES_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES"
MODES = [("--copies", ["--copies"]), ("--check", ["--check"]),
         ("--check --all", ["--check", "--all"])]


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--sizes", default="100,1000,10000")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=None)
    return parser.parse_args()


class Bench:
    def __init__(self, args):
        self.args = args
        self.drive_c = os.path.join(args.prefix, "drive_c")
        self.unix = os.path.join(self.drive_c, "qrn-bench")
        self.env = dict(os.environ, QRN_WINEPREFIX=args.prefix, LANG="C.UTF-8")
        for name in ("CLASSPATH", "QRN_TRACE_FILE", "WINEPATH"):
            self.env.pop(name, None)

    def run(self, args):
        """The exit code and stderr of a program. Files, not pipes: a process that Wine
        starts beside the program inherits its handles and would hold a pipe open."""
        command = [self.args.wine_run] + args
        if self.args.cpu is not None:
            command = ["taskset", "-c", str(self.args.cpu)] + command
        with tempfile.TemporaryFile() as err:
            done = subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL, stderr=err)
            err.seek(0)
            return done.returncode, err.read().decode(errors="replace")

    def install(self):
        shutil.rmtree(self.unix, ignore_errors=True)
        tree = os.path.join(self.unix, "tree")
        subprocess.run(["cmake", "--install", self.args.build_dir, "--prefix", tree], check=True,
                       stdout=subprocess.DEVNULL)
        for folder in ("FUNCTION", "java"):
            os.makedirs(os.path.join(tree, folder), exist_ok=True)
        with open(os.path.join(tree, "java", "qrnjcc.jar"), "wb") as f:
            f.write(b"PK\x05\x06" + b"\0" * 18)
        return tree

    def import_reg(self, lines):
        path = os.path.join(self.unix, "bench.reg")
        text = "Windows Registry Editor Version 5.00\r\n\r\n" + "\r\n".join(lines) + "\r\n"
        with open(path, "wb") as f:
            f.write(b"\xff\xfe" + text.encode("utf-16-le"))
        rc, err = self.run(["regedit", "/s", "C:\\qrn-bench\\bench.reg"])
        if rc != 0:
            sys.exit("regedit /s failed: %s" % err)

    def lay_out(self, tree, size):
        """`size` registered copies and the tree's own registration, and nothing else."""
        self.import_reg(["[-%s]" % COPIES_KEY])
        copies = os.path.join(self.unix, "copies")
        shutil.rmtree(copies, ignore_errors=True)
        lines = []
        for n in range(size):
            name = "C%05d" % n
            folder = os.path.join(copies, name)
            for part in ("BIN", "FUNCTION", "java"):
                os.makedirs(os.path.join(folder, part))
            for dll in (LIBRARY, SERVICE):
                os.link(os.path.join(tree, "BIN", dll), os.path.join(folder, "BIN", dll))
            os.link(os.path.join(tree, "java", "qrnjcc.jar"),
                    os.path.join(folder, "java", "qrnjcc.jar"))
            lines += ["[%s\\QRNBENCH_%s]" % (COPIES_KEY, name),
                      '"QRN Path Name"="C:\\\\qrn-bench\\\\copies\\\\%s"' % name]
        lines += ["[%s\\QRNBENCH_TREE]" % COPIES_KEY, '"QRN Path Name"="C:\\\\qrn-bench\\\\tree"']
        self.import_reg(lines)

    def measure(self, options):
        started = time.monotonic()
        rc, err = self.run(["C:\\qrn-bench\\tree\\BIN\\qrninfo.exe"] + options)
        took = time.monotonic() - started
        # --copies ends 0; --check 0 or 3 (Wine's owner of every folder is a warning).
        if rc not in (0, 3):
            sys.exit("qrninfo %s ended %d: %s" % (" ".join(options), rc, err))
        return took


def main():
    args = arguments()
    bench = Bench(args)
    tree = bench.install()
    # One server for the whole run: each program would otherwise start its own and wait for
    # it, which takes longer than qrninfo does at 100 registrations.
    server = ["/usr/lib/wine/wineserver"]
    server_env = dict(bench.env, WINEPREFIX=args.prefix)
    subprocess.run(server + ["-k"], env=server_env, stderr=subprocess.DEVNULL)
    subprocess.run(server + ["-p"], env=server_env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    sizes = [int(size) for size in args.sizes.split(",")]
    results = {}
    for size in sizes:
        bench.lay_out(tree, size)
        bench.measure(["--copies"])  # a warm file cache and server
        times = {label: [] for label, _ in MODES}
        for _ in range(args.rounds):
            for label, options in MODES:
                times[label].append(bench.measure(options))
        results[size] = {label: statistics.median(values) for label, values in times.items()}
        row = results[size]
        print("%6d registrations: --copies %7.2f s, --check %7.2f s (%.2fx), --check --all "
              "%7.2f s (%.2fx)" % (size, row["--copies"], row["--check"],
                                   row["--check"] / row["--copies"], row["--check --all"],
                                   row["--check --all"] / row["--copies"]), flush=True)
    for small, large in zip(sizes, sizes[1:]):
        print("%d against %d registrations: %s" % (large, small, ", ".join(
            "%s %.1fx" % (label, results[large][label] / results[small][label])
            for label, _ in MODES)))
    bench.import_reg(["[-%s]" % COPIES_KEY])
    shutil.rmtree(bench.unix, ignore_errors=True)
    subprocess.run(server + ["-k"], env=server_env)
    return 0


if __name__ == "__main__":
    sys.exit(main())
