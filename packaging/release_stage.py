#!/usr/bin/env python3
"""The release stage: what ships, staged once, signed once, with its one SBOM, from which
both the distributable (CPack, packaging/zip/release_stage.cmake) and the installer package
(packaging/msi/make_msi.cmake) take their files, so that a signed binary in the ZIP and the
same binary in the package's cabinet are the same bytes, and so are their SBOMs.

  release_stage.py --cmake CMAKE --build-dir BUILD --stage DIR --version V --epoch SECONDS
                   --papers papers.py [--sign scripts/sign --cert CERT --key KEY
                   [--pass-file FILE] [--timestamp URL]]
                   [--copy-into FOLDER [--copy-components NAME;...]]

Each component of COMPONENTS is installed into DIR/<component> (cmake --install). Where a
certificate is given, the shipped binaries are signed (scripts/sign): the library and
qrninfo, the release form of the trace service, and the installer package's custom action.
Then the SBOM of the distributable's components is written, DIR/runtime/QRN.spdx.json
(papers.py sbom), from the signed files.

A stage made earlier is kept as it is where the same build would stage the same unsigned
files for the same version, time stamp and signing settings (its key, DIR/stage-key.json):
signing again would give other bytes (a signature holds its signing time). Otherwise it is
made anew. --copy-into lays the stage's components (all, or those named by
--copy-components) out in FOLDER/<component>, each file
over one of the same name there: where FOLDER/<component> exists already (CPack's staged
component), it must hold exactly the stage's files, so that nothing leaves unsigned.
"""
import argparse
import fcntl
import hashlib
import json
import os
import shutil
import subprocess
import sys

# What the archives and the package take, and the package's custom action (msi_action,
# in no archive). The test build of the trace service is in neither.
COMPONENTS = ["runtime", "trace_service", "development", "tools", "msi_action"]
# The SBOM describes the distributable: what a ZIP holds and a default install lays out.
SBOM_COMPONENTS = ["runtime", "trace_service", "development", "tools"]
SBOM = "QRN.spdx.json"
KEY = "stage-key.json"


def files_below(top):
    """{path relative to top, with '/': absolute path} of every file below top."""
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, top).replace(os.sep, "/")] = path
    return found


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit("release_stage.py: %s failed:\n%s" % (" ".join(command), done.stdout))
    return done.stdout


def stage_key(args, fresh):
    """What the stage follows from: the unsigned files, the version and time stamp, and the
    signing settings (the certificate's bytes, not its key's)."""
    unsigned = {rel: digest(path) for rel, path in sorted(files_below(fresh).items())
                if rel.split("/", 1)[-1] != SBOM}
    signer = None
    if args.cert:
        signer = {"certificate": digest(args.cert), "timestamp": args.timestamp or ""}
    return {"version": args.version, "epoch": args.epoch, "signer": signer, "files": unsigned}


def make(args, fresh):
    if args.cert:
        options = ["--cert", args.cert, "--key", args.key]
        if args.pass_file:
            options += ["--pass-file", args.pass_file]
        if args.timestamp:
            options += ["--timestamp", args.timestamp]
        # Folders: every .dll and .exe but a trace service there; the release form of the
        # trace service, which is ours, named as a file.
        run([args.sign] + options + [os.path.join(fresh, "runtime"), os.path.join(fresh, "tools"),
                                     os.path.join(fresh, "trace_service", "BIN",
                                                  "QRNOSSE_ZUDUVED364.dll"),
                                     os.path.join(fresh, "msi_action")])
    run([sys.executable, args.papers, "sbom",
         "--build-info", os.path.join(fresh, "runtime", "BUILD-INFO.txt"),
         "--version", args.version, "--epoch", args.epoch,
         "--out", os.path.join(fresh, "runtime", SBOM)] +
        [os.path.join(fresh, c) for c in SBOM_COMPONENTS])


def copy_into(stage, target, components):
    for component in components:
        source = files_below(os.path.join(stage, component))
        into = os.path.join(target, component)
        if os.path.isdir(into):
            present = set(files_below(into))
            if present != set(source):
                sys.exit("release_stage.py: %s holds %r, the stage %r" % (
                    into, sorted(present ^ set(source)), component))
        for rel, path in source.items():
            out = os.path.join(into, *rel.split("/"))
            os.makedirs(os.path.dirname(out), exist_ok=True)
            shutil.copy2(path, out)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cmake", "--build-dir", "--stage", "--version", "--epoch", "--papers"):
        parser.add_argument(option, required=True)
    for option in ("--sign", "--cert", "--key", "--pass-file", "--timestamp", "--copy-into"):
        parser.add_argument(option, default="")
    parser.add_argument("--copy-components", default=";".join(COMPONENTS))
    args = parser.parse_args()
    if args.cert and not (args.key and args.sign):
        sys.exit("release_stage.py: --cert needs --key and --sign")
    stage = os.path.abspath(args.stage)
    os.makedirs(os.path.dirname(stage), exist_ok=True)
    # One stage, one maker at a time: the package target and CPack may run together.
    with open(stage + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        fresh = stage + ".new"
        shutil.rmtree(fresh, ignore_errors=True)
        for component in COMPONENTS:
            run([args.cmake, "--install", args.build_dir, "--prefix",
                 os.path.join(fresh, component), "--component", component])
        key = stage_key(args, fresh)
        try:
            with open(os.path.join(stage, KEY)) as f:
                kept = json.load(f) == key
        except (OSError, ValueError):
            kept = False
        if kept:
            shutil.rmtree(fresh)
            print("release_stage.py: %s as staged and signed before" % stage)
        else:
            make(args, fresh)
            with open(os.path.join(fresh, KEY), "w") as f:
                json.dump(key, f, indent=1, sort_keys=True)
            shutil.rmtree(stage, ignore_errors=True)
            os.rename(fresh, stage)
            print("release_stage.py: %s staged%s" % (stage, ", signed" if args.cert else ""))
        if args.copy_into:
            components = [c for c in args.copy_components.split(";") if c]
            unknown = sorted(set(components) - set(COMPONENTS))
            if unknown:
                sys.exit("release_stage.py: no component %s in the stage" % unknown)
            copy_into(stage, args.copy_into, components)


if __name__ == "__main__":
    main()
