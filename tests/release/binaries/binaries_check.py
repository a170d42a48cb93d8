#!/usr/bin/env python3
"""The installed tree as a release engineer checks it, one scenario per call.

shipped-tree lays out what ships (every install component but the test build of the trace
service, with its release form in its place) in <build>/shipped-tree; the others read it:
hardening reads the headers of every shipped binary, symbols resolves a crash address in
DllMain from the separate DWARF symbol files, pdb resolves crash addresses from the PDBs in
the symbol-server layout alone, stack-guard reads the guard of two processes and the check
handler of each binary, fast-fail-report reads what Wine says of a stack smash.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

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
    """The binaries a site runs: those of the tree less the copies in the symbol store."""
    root = tree(args)
    found = []
    for folder, subfolders, names in os.walk(root):
        if folder == root:
            subfolders.remove("symbols")
        found += [os.path.join(folder, n) for n in names if n.lower().endswith((".dll", ".exe"))]
    return sorted(found)


def codeview(pe):
    """(GUID in the hex form gdb, objdump and symbol servers use: the text form's digits,
    age, PDB name) of the CodeView record, or None."""
    for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []):
        if entry.struct.Type != pefile.DEBUG_TYPE["IMAGE_DEBUG_TYPE_CODEVIEW"]:
            continue
        raw = pe.get_data(entry.struct.AddressOfRawData, entry.struct.SizeOfData)
        if raw[:4] != b"RSDS":
            continue
        d1, d2, d3, d4, age = struct.unpack_from("<IHH8sI", raw, 4)
        name = raw[24:raw.index(b"\0", 24)].decode()
        return "%08x%04x%04x%s" % (d1, d2, d3, d4.hex()), age, name
    return None


def build_id(pe):
    """The build ID: the GUID of the CodeView record, or None."""
    record = codeview(pe)
    return None if record is None else record[0]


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
    with open(os.path.join(tree(args), "BUILD-INFO.txt")) as f:
        epoch = int(re.search(r"^SOURCE_DATE_EPOCH (\d+)$", f.read(), re.M).group(1))
    stamps = {}
    for path in binaries:
        name = os.path.basename(path)
        data = open(path, "rb").read()
        pe = pefile.PE(data=data)
        opt = pe.OPTIONAL_HEADER
        # The symbol store's key is the header's time stamp with SizeOfImage: the linker's
        # hash of the image, the one its export and debug directories carry, so that other
        # bytes give another key; the build's one time stamp would give every binary of a
        # commit the same.
        stamp = pe.FILE_HEADER.TimeDateStamp
        stamps[name] = stamp
        debug_stamps = {e.struct.TimeDateStamp for e in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])}
        c.ok(debug_stamps == {stamp} and stamp != epoch,
             "%s: the header's time stamp %08X is the linker's (debug directory %s), not the "
             "build's %08X" % (name, stamp, sorted("%08X" % s for s in debug_stamps), epoch))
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
        # The build ID is the one tie to the symbols: a GNU debuglink would be one more
        # section to map at every load, for a way of finding them that none documented needs.
        c.equal([n for n in names if n == ".gnu_debuglink"], [], "%s: a GNU debuglink" % name)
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
        # The run time comes without the pseudo-relocation pass, whose page-protection
        # calls only it made, and into the DLLs without its compiler's ident strings.
        if name.lower().endswith(".dll"):
            c.equal(data.count(b"GCC: ("), 0, "%s: compiler ident strings" % name)
        functions = {i.name.decode() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
                     for i in e.imports if i.name}
        c.equal(sorted(functions & {"VirtualProtect", "VirtualQuery"}), [],
                "%s: the pseudo-relocation pass's imports" % name)
        if name == LIBRARY:
            # Every product process loads the library, and a load pages in the whole image:
            # what the load costs against its floor rests on these (docs/developing.md, Benchmarks).
            # A change that outgrows them is measured again before they move.
            pages = {n: (s.Misc_VirtualSize + 4095) // 4096 for s, n in zip(pe.sections, names)}
            c.ok(pages.get(".text", 99) <= 3 and pages.get(".rdata", 99) <= 1,
                 "%s: code in at most 3 pages, read-only data in 1: %r" % (name, pages))
    c.equal(len(set(stamps.values())), len(stamps),
            "three binaries, three time stamps (symbol-store keys): %r" % stamps)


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
    # addr2line reads the symbol file directly.
    done = subprocess.run([args.addr2line, "-f", "-e", debug, "0x%x" % crash],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = done.stdout.decode().split("\n")
    c.equal(out[0], "DllMain", "addr2line: the function")
    where = re.match(r"(.*):(\d+)", out[1] if len(out) > 1 else "")
    c.ok(where and where.group(1) == source and first <= int(where.group(2)) <= last,
         "addr2line: the line in DllMain, got %r" % out[1:2])

    # Inlined frames: addr2line -i names the functions inlined at an address, innermost
    # first, down to the function they were inlined into.
    address, frames = inlined_site(args, debug, "sqloAddThisToPATH")
    c.ok(address is not None and short_name(frames[-1][0]) == "sqloAddThisToPATH" and
         all(f.startswith(SOURCE_NAME) or f.startswith("/usr/") for _, f in frames),
         "addr2line -i: code inlined into sqloAddThisToPATH, got %r at %r" % (frames, address))

    # Neither the shipped files nor their symbols name the folders they were built in.
    for folder, _, names in os.walk(tree(args)):
        for n in names:
            content = open(os.path.join(folder, n), "rb").read()
            for built_in in {args.source_dir, args.build_dir}:
                c.ok(built_in.encode() not in content, "%s names %s" % (n, built_in))


def symbol_address(args, debug, name):
    """The address of a symbol in the symbol file's table, and that of the next one above it
    (the end of a function), or Nones."""
    done = subprocess.run([args.nm, "-n", debug], stdout=subprocess.PIPE, check=True)
    table = [l.split() for l in done.stdout.decode(errors="replace").split("\n")]
    table = [(int(t[0], 16), t[2]) for t in table if len(t) == 3]
    for i, (address, symbol) in enumerate(table):
        if symbol == name:
            above = [a for a, _ in table[i + 1:] if a > address]
            return address, above[0] if above else None
    return None, None


def inlined_site(args, debug, function):
    """The first address in the function whose frames by addr2line -i are more than one
    (code inlined into it), with those frames as (function, file:line) pairs, innermost
    first; or None, []."""
    start, end = symbol_address(args, debug, function)
    if start is None or end is None:
        return None, []
    addresses = ["0x%x" % a for a in range(start, end)]
    done = subprocess.run([args.addr2line, "-f", "-i", "-a", "-e", debug] + addresses,
                          stdout=subprocess.PIPE, check=True)
    blocks = re.split(r"^(0x[0-9a-f]+)$", done.stdout.decode(), flags=re.M)
    for address, text in zip(blocks[1::2], blocks[2::2]):
        lines = text.strip("\n").split("\n")
        if len(lines) >= 4:
            return int(address, 16), list(zip(lines[0::2], lines[1::2]))
    return None, []


def short_name(function):
    """A function's own name, without its namespaces, as both formats name it."""
    return re.split(r"::|'", function)[-1]


def pdbutil_summary(args, pdb):
    done = subprocess.run([args.llvm_pdbutil, "dump", "-summary", pdb], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    return done.stdout.decode()


def store_paths(args, path, pe):
    """Where the symbol store holds the binary's PDB and the binary itself, or Nones."""
    record = codeview(pe)
    if record is None:
        return None, None
    guid, age, pdb_name = record
    name = os.path.basename(path)
    symbols_dir = os.path.join(tree(args), "symbols")
    stamp = "%08X%x" % (pe.FILE_HEADER.TimeDateStamp, pe.OPTIONAL_HEADER.SizeOfImage)
    return (os.path.join(symbols_dir, pdb_name, "%s%X" % (guid.upper(), age), pdb_name),
            os.path.join(symbols_dir, name, stamp, name))


def symbolize(args, binary, address):
    """llvm-symbolizer's frames for the address, innermost first: (function, file:line)."""
    done = subprocess.run([args.llvm_symbolizer, "--obj=" + binary, "--inlining",
                           "0x%x" % address], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    lines = done.stdout.decode().strip("\n").split("\n")
    return [(f, re.sub(r":\d+$", "", where)) for f, where in zip(lines[0::2], lines[1::2])]


def pdb(args, c):
    for path in shipped_binaries(args):
        name = os.path.basename(path)
        data = open(path, "rb").read()
        pe = pefile.PE(data=data)
        record = codeview(pe)
        if not c.ok(record is not None, "%s: a CodeView record" % name):
            continue
        guid, age, pdb_name = record
        # A bare name: the debug directory names no build folder.
        c.equal(pdb_name, os.path.splitext(name)[0] + ".pdb", "%s: the PDB it names" % name)
        pdb_path, binary_path = store_paths(args, path, pe)
        if not c.ok(os.path.isfile(pdb_path), "%s: its PDB in the store, %s" % (name, pdb_path)):
            continue
        summary = pdbutil_summary(args, pdb_path)
        text_guid = "%s-%s-%s-%s-%s" % (guid[0:8], guid[8:12], guid[12:16], guid[16:20],
                                        guid[20:32])
        c.ok(re.search(r"GUID: \{%s\}" % text_guid.upper(), summary) and
             re.search(r"Age: %d$" % age, summary, re.M),
             "%s: the PDB's own GUID and age are those of the binary, {%s} %d:\n%s" %
             (name, text_guid, age, summary))
        for what in ("Has Debug Info", "Has Types", "Has Publics"):
            c.ok(re.search(r"%s: true" % what, summary), "%s: PDB %s" % (name, what))
        c.ok(os.path.isfile(binary_path) and open(binary_path, "rb").read() == data,
             "%s: the store holds the shipped binary itself at %s" % (name, binary_path))

    # A crash address in the library resolves through the PDB alone: the stripped binary
    # and its PDB from the store, in a folder without the DWARF symbol file.
    binary = os.path.join(tree(args), "BIN", LIBRARY)
    pe = pefile.PE(binary)
    pdb_path, binary_path = store_paths(args, binary, pe)
    if not c.ok(pdb_path and os.path.isfile(pdb_path) and os.path.isfile(binary_path),
                "the library's PDB and binary in the store"):
        return
    crash = pe.OPTIONAL_HEADER.ImageBase + pe.OPTIONAL_HEADER.AddressOfEntryPoint + 4
    first, last = dll_main_lines(args)
    source = SOURCE_NAME + "/src/entry/dll_main.cpp"
    with tempfile.TemporaryDirectory() as scratch:
        alone = os.path.join(scratch, LIBRARY)
        shutil.copy(binary_path, alone)
        without = symbolize(args, alone, crash)
        c.ok("DllMain" not in repr(without),
             "without the PDB nothing names the address, got %r" % without)
        shutil.copy(pdb_path, scratch)
        frames = symbolize(args, alone, crash)
        done = subprocess.run([args.llvm_symbolizer, "--obj=" + alone, "0x%x" % crash],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = done.stdout.decode().split("\n")
        c.equal(out[0], "DllMain", "PDB: the function at DllMain + 4")
        where = re.match(r"(.*):(\d+):\d+$", out[1] if len(out) > 1 else "")
        c.ok(where and where.group(1) == source and first <= int(where.group(2)) <= last,
             "PDB: the line is in DllMain, %s:%d-%d, got %r" % (source, first, last, out[1:2]))

        # Inlined frames: the PDB names the same functions and lines as the DWARF.
        debug = symbol_file(args, pe)
        address, dwarf = inlined_site(args, debug, "sqloAddThisToPATH")
        if c.ok(address is not None, "an address with inlined code in sqloAddThisToPATH"):
            frames = symbolize(args, alone, address)
            c.equal([(short_name(f), w) for f, w in frames],
                    [(short_name(f), re.sub(r" \(discriminator \d+\)$", "", w))
                     for f, w in dwarf],
                    "PDB against DWARF: the frames at 0x%x" % address)

    # Line records in the PDB, by source file.
    done = subprocess.run([args.llvm_pdbutil, "dump", "-l", pdb_path], stdout=subprocess.PIPE)
    c.ok(source in done.stdout.decode(), "llvm-pdbutil dump -l: line records of %s" % source)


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

    # Every shipped binary fails a check by a fast fail with the stack cookie's code, and
    # carries nothing of libssp's handler, which wrote a message and called _exit.
    for path in shipped_binaries(args):
        name = os.path.basename(path)
        handler = disassembly(args, path, "__stack_chk_fail")
        c.ok(re.search(r"mov +\$0x2,%ecx\n[^\n]*int +\$0x29", handler),
             "%s: __stack_chk_fail raises fast fail 2 (the stack cookie's):\n%s" %
             (name, handler))
        c.ok(b"stack smashing detected" not in open(path, "rb").read(),
             "%s: no text of libssp's handler" % name)


def fast_fail_report(args, c):
    """What Wine says of a stack smash in the library's build and in a program, and of a
    fortified copy that overflows: the child of stack_smash_test run alone, whose stderr
    Wine's report goes to. In the program the raising instruction is the expected handler's:
    __stack_chk_fail's for the smash, __chk_fail's for the copy."""
    env = dict(os.environ, WINEDEBUG="-all,err+seh")
    for place, handler in (("dll", None), ("exe", 0), ("exe-copy", 1)):
        done = subprocess.run([args.wine_run, args.smash_test, "child", place, "64"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
        out, err = done.stdout.decode(), done.stderr.decode()
        print("%s: stdout %r\nstderr %r" % (place, out, err))
        image = re.search(r"image ([0-9a-f]+) ([0-9a-f]+)", out)
        report = re.search(r"err:seh:NtRaiseException Unhandled exception code c0000409 "
                           r"flags 1 addr 0x([0-9a-f]+)", err)
        at = int(report.group(1), 16) if report else None
        c.ok(image and at is not None and
             int(image.group(1), 16) <= at < int(image.group(2), 16),
             "%s: Wine reports an unhandled, noncontinuable c0000409 raised in the image of "
             "the overflowing function" % place)
        if handler is not None:
            handlers = re.search(r"handlers ([0-9a-f]+) ([0-9a-f]+)", out)
            start = int(handlers.group(1 + handler), 16) if handlers else None
            c.ok(start is not None and at is not None and start <= at < start + 16,
                 "%s: raised by %s" % (place, ("__stack_chk_fail", "__chk_fail")[handler]))
        c.ok("returned" not in out, "%s: the overflowing function did not return" % place)
        # The Unix exit status carries the low byte of the Windows exit code, 0xc0000409.
        c.equal(done.returncode, 0x09, "%s: wine's exit status" % place)


SCENARIOS = {
    "shipped-tree": shipped_tree,
    "hardening": hardening,
    "symbols": symbols,
    "stack-guard": stack_guard,
    "pdb": pdb,
    "fast-fail-report": fast_fail_report,
}

def main():
    args = arguments(["--cmake", "--source-dir", "--build-dir", "--wine-run", "--guard-probe",
                      "--gdb", "--nm", "--addr2line", "--llvm-symbolizer", "--llvm-pdbutil",
                      "--smash-test"], SCENARIOS)
    args.source_dir = os.path.realpath(args.source_dir)
    args.build_dir = os.path.realpath(args.build_dir)
    checks = Checks()
    SCENARIOS[args.scenario](args, checks)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
