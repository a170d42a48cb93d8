#!/usr/bin/env python3
"""The installed tree as a release engineer checks it, one scenario per call.

shipped-tree lays out what ships (every install component but the test build of the trace
service, with its release form in its place) in <build>/shipped-tree; the others read it:
hardening reads the headers of every shipped binary, symbols resolves a crash address in
DllMain from the separate symbol files, stack-guard reads the guard of two processes.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import pefile

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
from checks import Checks, arguments, project_version

LIBRARY = "QRNINSTALL_ZUDUVED364.dll"
SERVICE = "QRNOSSE_ZUDUVED364.dll"
SOURCE_NAME = "/usr/src/qrninstall"  # what the build paths are mapped to
SHIPPED_COMPONENTS = ["runtime", "trace_service", "development", "tools", "symbols"]

DYNAMIC_BASE = 0x0040
HIGH_ENTROPY_VA = 0x0020
NX_COMPAT = 0x0100
GUARD_CF = 0x4000
RELOCS_STRIPPED = 0x0001
MEM_EXECUTE = 0x20000000
MEM_WRITE = 0x80000000


def tree(args):
    return os.path.join(args.build_dir, "shipped-tree")


def shipped_binaries(args):
    root = tree(args)
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.join(folder, n) for n in names if n.lower().endswith((".dll", ".exe"))]
    return sorted(found)


def build_id(pe):
    """The build ID of the CodeView record, in the hex form gdb and objdump use (the GUID's
    first three fields big-endian), or None."""
    for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []):
        if entry.struct.Type != pefile.DEBUG_TYPE["IMAGE_DEBUG_TYPE_CODEVIEW"]:
            continue
        raw = pe.get_data(entry.struct.AddressOfRawData, entry.struct.SizeOfData)
        if raw[:4] != b"RSDS":
            continue
        d1, d2, d3, d4 = struct.unpack_from("<IHH8s", raw, 4)
        return "%08x%04x%04x%s" % (d1, d2, d3, d4.hex())
    return None


def section_names(pe, data):
    """Section names with the long ones ("/<offset>") read from the COFF string table."""
    header = pe.FILE_HEADER
    strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    names = []
    for s in pe.sections:
        name = s.Name.rstrip(b"\0").decode("ascii")
        if name.startswith("/") and header.PointerToSymbolTable:
            start = strings + int(name[1:])
            name = data[start:data.index(b"\0", start)].decode("ascii")
        names.append(name)
    return names


def symbol_file(args, pe):
    ident = build_id(pe)
    return None if ident is None else os.path.join(tree(args), "symbols", ".build-id", ident[:2],
                                                   ident[2:] + ".debug")


def versions(pe):
    """File and product version, as numbers and as texts; Nones without a version resource."""
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return None, None, None, None
    fixed = pe.VS_FIXEDFILEINFO[0]
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    texts = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                texts.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return (split(fixed.FileVersionMS, fixed.FileVersionLS),
            split(fixed.ProductVersionMS, fixed.ProductVersionLS),
            texts.get("FileVersion"), texts.get("ProductVersion"))


# --- scenarios -------------------------------------------------------------------------


def shipped_tree(args, c):
    root = tree(args)
    shutil.rmtree(root, ignore_errors=True)
    for component in SHIPPED_COMPONENTS:
        done = subprocess.run([args.cmake, "--install", args.build_dir, "--prefix", root,
                               "--component", component],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        c.ok(done.returncode == 0, "cmake --install: " + done.stdout.decode())
    names = [os.path.basename(p) for p in shipped_binaries(args)]
    c.equal(sorted(names), sorted([LIBRARY, SERVICE, "qrninfo.exe"]), "shipped binaries")


def hardening(args, c):
    system32 = os.path.join(os.environ["QRN_WINEPREFIX"], "drive_c", "windows", "system32")
    system_dlls = {n.lower() for n in os.listdir(system32) if n.lower().endswith(".dll")}
    binaries = shipped_binaries(args)
    c.ok(len(binaries) == 3, "three shipped binaries, found %r" % binaries)
    for path in binaries:
        name = os.path.basename(path)
        data = open(path, "rb").read()
        pe = pefile.PE(data=data)
        opt = pe.OPTIONAL_HEADER
        for bit, what in ((DYNAMIC_BASE, "DYNAMIC_BASE"), (HIGH_ENTROPY_VA, "HIGH_ENTROPY_VA"),
                          (NX_COMPAT, "NX_COMPAT")):
            c.ok(opt.DllCharacteristics & bit, "%s: %s set" % (name, what))
        # No load configuration is written, so control-flow guard cannot be claimed.
        c.ok(not opt.DllCharacteristics & GUARD_CF, "%s: GUARD_CF not claimed" % name)
        relocs = opt.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        c.ok(relocs.Size > 0 and not pe.FILE_HEADER.Characteristics & RELOCS_STRIPPED,
             "%s: base relocations present" % name)
        names = section_names(pe, data)
        for s, section in zip(pe.sections, names):
            c.ok((s.Characteristics & (MEM_WRITE | MEM_EXECUTE)) != (MEM_WRITE | MEM_EXECUTE),
                 "%s: section %s not both writable and executable" % (name, section))
        ident = build_id(pe)
        c.ok(ident is not None and len(ident) == 32,
             "%s: a CodeView record with the build ID in the debug directory" % name)
        c.ok(ident is not None and os.path.isfile(symbol_file(args, pe)),
             "%s: symbol file symbols/.build-id/ for build ID %s" % (name, ident))
        # The string table stays (long section names need it); the symbols go.
        c.equal(pe.FILE_HEADER.NumberOfSymbols, 0, "%s: symbols in the COFF symbol table" % name)
        c.equal([n for n in names if n.startswith(".debug")], [], "%s: debug sections" % name)
        file_version, product_version, file_text, product_text = versions(pe)
        version = project_version(args.build_dir)
        numbers = tuple(int(f) for f in version.split("."))
        c.equal((file_version, product_version), (numbers, numbers), "%s: version numbers" % name)
        c.equal((file_text, product_text), (version,) * 2, "%s: version texts" % name)
        c.ok((opt.MajorSubsystemVersion, opt.MinorSubsystemVersion) >= (6, 0),
             "%s: subsystem version %d.%d, 6.0 or later" %
             (name, opt.MajorSubsystemVersion, opt.MinorSubsystemVersion))
        if name == "qrninfo.exe":
            groups = [e for e in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries
                      if e.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]]
            c.ok(groups, "%s: the product icon (an icon group resource)" % name)
        imports = [e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
        allowed = system_dlls | {SERVICE.lower()}
        c.equal([d for d in imports if d not in allowed], [],
                "%s: imports other than system DLLs and %s" % (name, SERVICE))
        c.ok(SERVICE.lower() not in imports or name == LIBRARY,
             "%s: only the library imports the trace service" % name)


def debuglink(data, pe):
    """(file name, CRC) of the GNU debuglink section, or None."""
    for s, name in zip(pe.sections, section_names(pe, data)):
        if name == ".gnu_debuglink":
            raw = s.get_data()[:s.Misc_VirtualSize]
            end = raw.index(b"\0")
            (crc,) = struct.unpack_from("<I", raw, (end + 4) & ~3)
            return raw[:end].decode(), crc
    return None


def dll_main_lines(args):
    """The first and last line of DllMain's definition in its source file."""
    source = os.path.join(args.source_dir, "src", "entry", "dll_main.cpp")
    lines = open(source).read().split("\n")
    first = next(i for i, l in enumerate(lines, 1) if re.match(r"BOOL WINAPI DllMain\(", l))
    last = next(i for i, l in enumerate(lines, 1) if i > first and l == "}")
    return first, last


def gdb(args, binary, debug_dir, *commands):
    """What gdb says to the commands, with the binary loaded and its symbols looked for in
    debug_dir."""
    line = [args.gdb, "-nx", "-batch", "-ex", "set debug-file-directory " + debug_dir,
            "-ex", "file " + binary]
    for command in commands:
        line += ["-ex", command]
    done = subprocess.run(line, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return done.stdout.decode()


def gdb_where(args, binary, address, debug_dir):
    return gdb(args, binary, debug_dir, "info symbol 0x%x" % address,
               "info line *0x%x" % address)


def symbols(args, c):
    binary = os.path.join(tree(args), "BIN", LIBRARY)
    data = open(binary, "rb").read()
    pe = pefile.PE(data=data)
    debug = symbol_file(args, pe)
    if not c.ok(debug is not None and os.path.isfile(debug), "symbol file %s" % debug):
        return
    link = debuglink(data, pe)
    c.equal(link, (os.path.basename(debug), zlib.crc32(open(debug, "rb").read())),
            "the debuglink: the symbol file's name and CRC")

    # The entry point is DllMain; a crash a few bytes into it, at its preferred base.
    crash = pe.OPTIONAL_HEADER.ImageBase + pe.OPTIONAL_HEADER.AddressOfEntryPoint + 4
    first, last = dll_main_lines(args)
    source = SOURCE_NAME + "/src/entry/dll_main.cpp"

    def resolved(text, how):
        c.ok(re.search(r"^DllMain \+ 4 in section \.text", text, re.M),
             "%s: 0x%x is DllMain + 4; gdb says:\n%s" % (how, crash, text))
        line = re.search(r'^Line (\d+) of "([^"]+)"', text, re.M)
        c.ok(line and line.group(2) == source and first <= int(line.group(1)) <= last,
             "%s: the line is in DllMain, %s:%d-%d; gdb says:\n%s" %
             (how, source, first, last, text))

    # A debugger finds the symbols by the build ID ...
    resolved(gdb_where(args, binary, crash, os.path.join(tree(args), "symbols")), "build ID")
    # ... or through the debuglink, beside the binary.
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(binary, scratch)
        shutil.copy(debug, scratch)
        resolved(gdb_where(args, os.path.join(scratch, LIBRARY), crash, "/nonexistent"),
                 "debuglink")
    # addr2line reads the symbol file directly.
    done = subprocess.run([args.addr2line, "-f", "-e", debug, "0x%x" % crash],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = done.stdout.decode().split("\n")
    c.equal(out[0], "DllMain", "addr2line: the function")
    where = re.match(r"(.*):(\d+)", out[1] if len(out) > 1 else "")
    c.ok(where and where.group(1) == source and first <= int(where.group(2)) <= last,
         "addr2line: the line in DllMain, got %r" % out[1:2])

    # Neither the shipped files nor their symbols name the folders they were built in.
    for folder, _, names in os.walk(tree(args)):
        for n in names:
            content = open(os.path.join(folder, n), "rb").read()
            for built_in in {args.source_dir, args.build_dir}:
                c.ok(built_in.encode() not in content, "%s names %s" % (n, built_in))


def guard_offset(args, pe):
    done = subprocess.run([args.nm, symbol_file(args, pe)], stdout=subprocess.PIPE, check=True)
    for line in done.stdout.decode().split("\n"):
        parts = line.split()
        if len(parts) == 3 and parts[2] == "__stack_chk_guard":
            return int(parts[0], 16) - pe.OPTIONAL_HEADER.ImageBase
    return None


def disassembly(args, binary, function):
    return gdb(args, binary, os.path.join(tree(args), "symbols"), "disassemble '%s'" % function)


def stack_guard(args, c):
    binary = os.path.join(tree(args), "BIN", LIBRARY)
    pe = pefile.PE(binary)
    offset = guard_offset(args, pe)
    if not c.ok(offset is not None, "__stack_chk_guard in the symbol file"):
        return
    env = dict(os.environ)
    env.pop("QRN_TRACE_FILE", None)
    values = []
    for _ in range(2):
        done = subprocess.run([args.wine_run, args.guard_probe, binary, "%x" % offset], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
        c.ok(done.returncode == 0, "guard_probe: exit %d, %s" % (done.returncode, done.stderr))
        values.append(done.stdout.decode().strip())
    print("guard after load, two processes: %s" % values)
    c.ok(all(v and int(v, 16) != 0 for v in values), "the guard is nonzero: %r" % values)
    c.ok(values[0] != values[1], "the guard differs between processes: %r" % values)

    # The entry carries no guard (it runs before the guard is set); the attach work behind it does.
    entry = disassembly(args, binary, "DllMain")
    attach = disassembly(args, binary, "(anonymous namespace)::processAttach")
    c.ok("Dump of assembler code" in entry and "stack_chk" not in entry,
         "DllMain is not protected:\n" + entry)
    c.ok("__stack_chk_fail" in attach, "processAttach is protected:\n" + attach)


SCENARIOS = {
    "shipped-tree": shipped_tree,
    "hardening": hardening,
    "symbols": symbols,
    "stack-guard": stack_guard,
}

def main():
    args = arguments(["--cmake", "--source-dir", "--build-dir", "--wine-run", "--guard-probe",
                      "--gdb", "--nm", "--addr2line"], SCENARIOS)
    args.source_dir = os.path.realpath(args.source_dir)
    args.build_dir = os.path.realpath(args.build_dir)
    checks = Checks()
    SCENARIOS[args.scenario](args, checks)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
