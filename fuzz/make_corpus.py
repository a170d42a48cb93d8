#!/usr/bin/env python3
"""Writes the committed starting inputs of each fuzz harness into fuzz/corpus/<harness>/.

Each input is the harness's fixed header (bytes, little-endian u16/u64) followed by texts
separated by NUL bytes, as the comment at the top of each harness describes. Run it again
after changing a harness's input layout; the fuzzers' own finds stay out of the repository.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = 32766


def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u64(v):
    return struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF)


def texts(*values):
    return b"\0".join(v.encode("latin-1") if isinstance(v, str) else v for v in values)


def boundary_raw(index, delta, count):
    """The u16 that picks boundary number index of count, moved by delta (-3..3)."""
    for raw in range(65536):
        if raw % count == index and (raw >> 8) % 7 == delta + 3:
            return raw
    raise ValueError


def candidates(*present):
    """Candidate bits: a dict of index -> presence (1 right kind, 2 wrong, 3 marked)."""
    bits = 0
    for i, p in present:
        bits |= p << (2 * i)
    return bits


TYPICAL = candidates((0, 1), (2, 1), (4, 1), (6, 1))  # java, qrnjcc.jar, bin, common.jar
ALL = candidates(*[(i, 1) for i in range(7)])
ROOT = "D:\\apps\\prod"
WINPATH = "C:\\WINDOWS\\system32;C:\\WINDOWS;C:\\Program Files\\x"


def envpath(flags=3, case=0, path_sel=0, path_raw=0, cp_sel=0, cp_raw=0, bits=TYPICAL,
            fault=0, at=0, err=0, change_at=0, change_sel=0, change_raw=0, off=0,
            root_sel=0, root_raw=0, root=ROOT, path=WINPATH, cp="C:\\lib\\x.jar", change=""):
    """root_sel 2 with boundary_raw(i, delta, 3): a root near 238, 259 or 260 characters."""
    header = (u8(flags) + u8(case) + u8(path_sel) + u16(path_raw) + u8(cp_sel) + u16(cp_raw) +
              u16(bits) + u8(fault) + u8(at) + u8(err) + u8(change_at) + u8(change_sel) +
              u16(change_raw) + u8(off) + u8(root_sel) + u16(root_raw))
    return header + texts(root, path, cp, change)


ENVPATH = {
    "typical": envpath(),
    "path-has-root": envpath(flags=3 | 4, case=0x55),
    "classpath-has-list": envpath(flags=3 | 8, case=0x0F),
    "classpath-unset": envpath(flags=1, bits=candidates((0, 1))),
    "path-unset": envpath(flags=2),
    "path-just-fits": envpath(path_sel=2, path_raw=boundary_raw(0, 0, 3)),
    "path-needs-heap": envpath(path_sel=2, path_raw=boundary_raw(1, 0, 3)),
    "new-path-at-limit": envpath(path_sel=2, path_raw=boundary_raw(2, 0, 3)),
    "new-path-past-limit": envpath(path_sel=2, path_raw=boundary_raw(2, 1, 3)),
    "classpath-past-limit": envpath(cp_sel=2, cp_raw=boundary_raw(2, 1, 3)),
    "both-70000": envpath(path_sel=3, path_raw=4464, cp_sel=3, cp_raw=4464, bits=ALL),
    "alloc-fails": envpath(path_sel=3, path_raw=100, fault=4, at=1),
    "write-fails": envpath(fault=3, at=0),
    "classpath-read-fails": envpath(fault=1, at=1, err=1),
    "raced-longer": envpath(flags=3 | 16, path_sel=2, path_raw=boundary_raw(1, 0, 3),
                            change_at=1, change_sel=3, change_raw=2000),
    "quoted-root": envpath(root='"D:\\q r\\prod', bits=ALL),
    "empty-root": envpath(root=""),
    # Roots stretched from a short pattern: every candidate's working path within 260, one
    # that passes it, and the longest root.
    "root-238": envpath(root_sel=2, root_raw=boundary_raw(0, 0, 3), root="D:\\r", bits=ALL),
    "root-239": envpath(root_sel=2, root_raw=boundary_raw(0, 1, 3), root="D:\\r", bits=ALL),
    "root-260": envpath(root_sel=2, root_raw=boundary_raw(2, 0, 3), root="D:\\r", bits=ALL),
    "root-260-done": envpath(flags=3 | 4, case=0x33, root_sel=2,
                             root_raw=boundary_raw(2, 0, 3), root="D:\\r"),
    "trace-switches-off": envpath(flags=3 | 64, off=2),
    "bytes": envpath(root="D:\\\xe9\xff/\x01", path="\x7f\xfe;;\\", cp=";\xa0"),
    "path-empty": envpath(path=""),
    "classpath-empty": envpath(cp=""),
    "read-nothing-no-error": envpath(fault=1, at=0, err=3),
    "new-path-longest-value": envpath(path_sel=2, path_raw=boundary_raw(2, 3, 3)),
    "new-path-one-too-long": envpath(path_sel=1, path_raw=32728),
    "new-classpath-one-too-long": envpath(cp_sel=2, cp_raw=boundary_raw(2, 2, 3)),
    # A false alarm once: the second read of a 70,012-character PATH reported 70,005 bytes
    # without writing, less than its capacity, and the empty buffer was rightly taken as
    # the value. A reported size now exceeds the capacity given.
    "reports-more-than-capacity": envpath(flags=3 | 4, case=0x55, path_sel=3, path_raw=4464,
                                          fault=2, at=1),
    "classpath-reports-more-than-capacity": envpath(flags=3 | 8, case=0x0F, cp_sel=3,
                                                    cp_raw=4464, bits=ALL, fault=2, at=2),
    # In a value's pattern a byte beyond ASCII is a wide character, 0x80 + i the i-th of
    # the harness's table: Cyrillic, CJK, a full-width backslash, a macron letter, ...
    "values-outside-code-page": envpath(path="C:\\\x80\x81\\bin;C:\\\x82b;C:\\\x83y;C:\\W",
                                        cp="C:\\\x80\\x.jar;C:\\\x88\x89.jar"),
    # Flag 128: code page 932. The root D:\\表 (95 5C) ends in a trail byte 0x5C.
    "double-byte-root": envpath(flags=3 | 128, root="D:\\\x95\x5C",
                                path="C:\\\x87\x86\\bin;C:\\W", cp="C:\\\x87\\x.jar"),
    "double-byte-root-done": envpath(flags=3 | 4 | 128, case=0x55, root="D:\\apps\\\x95\x5C"),
}


def class_path(flags=0, fault=0, at=0, bits1=TYPICAL, bits2=ALL, cap_sel1=0, cap_raw1=2,
               cap_sel2=0, cap_raw2=2, off=0, root1="D:\\inst", root2="E:\\other"):
    header = (u8(flags) + u8(fault) + u8(at) + u16(bits1) + u16(bits2) + u8(cap_sel1) +
              u16(cap_raw1) + u8(cap_sel2) + u16(cap_raw2) + u8(off))
    return header + texts(root1, root2)


CLASS_PATH = {
    "typical": class_path(),
    "sqlj-only": class_path(bits1=candidates((3, 1))),
    "java-only": class_path(bits1=candidates((0, 1))),
    "nothing-then-second": class_path(flags=4, bits1=0),
    "cached-second": class_path(flags=4),
    "one-short": class_path(cap_raw1=1),
    "wrong-kinds": class_path(bits1=candidates((0, 2), (2, 2), (4, 2))),
    "marked": class_path(bits1=candidates(*[(i, 3) for i in range(7)])),
    "trailing-backslash": class_path(root1="D:\\inst\\"),
    "forward-slash": class_path(root1="D:/inst/"),
    "quoted": class_path(root1='"D:\\inst', bits1=ALL),
    "empty-root": class_path(root1="", bits1=ALL),
    "long-root": class_path(root1="C:\\" + "r" * 236, bits1=ALL, cap_sel1=2),
    "too-long-root": class_path(root1="C:\\" + "r" * 300, bits1=ALL),
    "copy-fails": class_path(fault=1, at=2, bits1=ALL),
    "query-fails": class_path(flags=8, fault=2, at=1, bits1=ALL),
    "null-output": class_path(flags=1),
    "null-root": class_path(flags=2),
    "trace-switches-off": class_path(flags=16, off=1),
    # Flag 32: code page 932, the root D:\\表 (95 5C) without a closing backslash.
    "double-byte-root": class_path(flags=32 | 4, root1="D:\\\x95\x5C", root2="D:\\\x95\x5C\\"),
}


def dll_main(flags=3, reason=0, len_sel=0, len_raw=0, bits=TYPICAL, err=0, off=0,
             module="D:\\apps\\prod\\BIN\\QRNINSTALL_ZUDUVED364.dll", earlier="",
             path=WINPATH, cp="C:\\lib\\x.jar"):
    header = (u8(flags) + u8(reason) + u8(len_sel) + u16(len_raw) + u16(bits) + u8(err) +
              u8(off))
    return header + texts(module, earlier, path, cp)


DLL_MAIN = {
    "typical": dll_main(),
    "drive-root": dll_main(module="C:\\lib.dll"),
    "no-backslash": dll_main(module="lib.dll", earlier="X:\\before"),
    "forward-slashes": dll_main(module="D:/apps/prod/BIN/lib.dll"),
    "mixed-slashes": dll_main(module="D:\\apps/prod\\BIN/x\\lib.dll"),
    "quoted": dll_main(module='"D:\\a b\\BIN\\lib.dll"'),
    "unc": dll_main(module="\\\\server\\share\\prod\\BIN\\lib.dll"),
    # Roots that would name another folder, or none: a failed read with 123.
    "trailing-dot-root": dll_main(module="C:\\q4.\\BIN\\lib.dll"),
    "trailing-space-root": dll_main(module="C:\\a\\q4 \\BIN\\lib.dll"),
    "wine-unc": dll_main(module="UNC\\server\\share\\prod\\BIN\\lib.dll"),
    "device-path": dll_main(module="\\\\?\\C:\\prod\\BIN\\lib.dll"),
    "dot-dot-step": dll_main(module="C:\\x\\..\\prod\\BIN\\lib.dll"),
    "length-260": dll_main(module="D:\\p\\BIN\\", len_sel=2, len_raw=boundary_raw(1, 0, 3)),
    "length-261": dll_main(module="D:\\p\\BIN\\", len_sel=2, len_raw=boundary_raw(2, 0, 3)),
    "length-300": dll_main(module="D:\\p\\BIN\\", len_sel=1, len_raw=300),
    "length-300-terminated": dll_main(flags=3 | 64, module="D:\\p\\BIN\\", len_sel=1,
                                      len_raw=300),
    "full-buffer-no-error": dll_main(flags=3 | 4 | 32, err=0),
    "read-fails": dll_main(flags=3 | 4, err=4, earlier="X:\\before"),
    "crt-fails": dll_main(flags=3 | 8),
    "detach": dll_main(reason=195),
    "thread-attach": dll_main(reason=196),
    "path-unset": dll_main(flags=2),
    "trace-switches-off": dll_main(flags=3 | 16, off=1),
    # The module path's pattern maps bytes beyond ASCII as the values' do (0x86 is 表, 0x80
    # Cyrillic, 0x82 a full-width backslash); flag 128 is code page 932.
    "outside-code-page": dll_main(module="D:\\\x80\x81\\BIN\\lib.dll"),
    "best-fit-backslash": dll_main(module="D:\\a\x82b\\BIN\\lib.dll"),
    "double-byte-tree": dll_main(flags=3 | 128, module="D:\\\x86\\BIN\\lib.dll"),
    "double-byte-module-folder": dll_main(flags=3 | 128, module="D:\\prod\\\x86\\lib.dll"),
    "double-byte-past-buffer": dll_main(flags=3 | 128, module="D:\\\x86\x86\x86\\", len_sel=1,
                                        len_raw=200),
}

LEVEL = {
    "zero": u64(0) + b"\0" * 152,
    "below-threshold": u64(0x0900FFFF) + b"\xff" * 152,
    "threshold": u64(0x09010000) + bytes(range(152)),
    "largest": u64(0xFFFFFFFFFFFFFFFF) + b"\xff" * 152,
}

FIND, INSTALL_PATH, PATH_ADDITIONS, GLOBAL_KEY, PROFILES_KEY, SET_NAME, NULL_BUFFER = range(7)
SMALL, ANY, FITS, ONE_SHORT = range(4)
NO_VALUE, TEXT, BARE, UNOPENABLE, HOLDS_ROOT = range(5)


def copies(flags=1, faults=(0, 0, 0), steps=(), regs=(), root="d:\\apps\\prod",
           set_name="", root_short=""):
    """faults: (kind, call, code); steps: (call kind, capacity sel, u16); regs: see reg()."""
    given = list(steps)[:6]
    out = u8(flags) + u8(len(regs)) + u8(faults[0]) + u8(faults[1] - 1 if faults[1] else 0)
    out += u8(faults[2]) + u8(max(len(given), 1) - 1)
    for kind, cap_sel, cap_raw in given + [(FIND, FITS, 0)] * (6 - len(given)):
        out += u8(kind) + u8(cap_sel) + u16(cap_raw)
    fields = []
    for name, kind, value, short_kind, short, nsel, nraw, vsel, vraw in (
            list(regs) + [("", 0, "", 0, "", 0, 0, 0, 0)] * (5 - len(regs))):
        out += u8(nsel) + u16(nraw) + u8(kind) + u8(vsel) + u16(vraw) + u8(short_kind)
        fields += [name, value, short]
    return out + texts(root, *fields, set_name, root_short)


def reg(name, kind, value, short_kind=0, short="", nsel=0, nraw=0, vsel=0, vraw=0):
    return (name, kind, value, short_kind, short, nsel, nraw, vsel, vraw)


ALL_QUERIES = [(FIND, FITS, 0), (PROFILES_KEY, FITS, 0), (GLOBAL_KEY, FITS, 0),
               (PATH_ADDITIONS, FITS, 0), (INSTALL_PATH, FITS, 0), (FIND, FITS, 0)]
ROOT_260 = "D:\\" + "p" * 257
TWO = [reg("COPY0", TEXT, "E:\\other"), reg("COPY1", TEXT, "D:\\Apps\\Prod\\")]

INSTALLED_COPIES = {
    "typical": copies(steps=ALL_QUERIES, regs=TWO),
    "queries-first": copies(steps=[(PATH_ADDITIONS, FITS, 0), (GLOBAL_KEY, ONE_SHORT, 0),
                                   (INSTALL_PATH, ANY, 300), (FIND, SMALL, 3)], regs=TWO),
    "no-match": copies(steps=ALL_QUERIES, regs=[reg("A", TEXT, "D:\\apps\\prod2"),
                                                reg("B", TEXT, "D:\\apps\\pro")]),
    "drive-root": copies(steps=ALL_QUERIES, regs=[reg("WHOLE", TEXT, "D:\\")]),
    "lone-backslash": copies(steps=ALL_QUERIES, regs=[reg("S", TEXT, "\\")],
                             root="\\share\\x"),
    "key-missing": copies(flags=0, steps=ALL_QUERIES, regs=TWO),
    "key-denied": copies(flags=3, steps=ALL_QUERIES, regs=TWO),
    "first-wins": copies(steps=ALL_QUERIES, regs=[reg("OUTER", TEXT, "D:\\apps"),
                                                  reg("INNER", TEXT, "D:\\apps\\prod")]),
    "no-value-first": copies(steps=ALL_QUERIES, regs=[reg("EMPTY", NO_VALUE, ""), TWO[1]]),
    "unopenable-first": copies(steps=ALL_QUERIES, regs=[reg("LOCKED", UNOPENABLE, ""), TWO[1]]),
    "name-128": copies(steps=ALL_QUERIES, regs=[reg("N", HOLDS_ROOT, "", nsel=2,
                                                    nraw=boundary_raw(1, 0, 3), vraw=12)]),
    "name-129": copies(steps=ALL_QUERIES, regs=[reg("N", HOLDS_ROOT, "", nsel=2,
                                                    nraw=boundary_raw(2, 0, 3), vraw=12)]),
    "value-260-bare": copies(steps=ALL_QUERIES, regs=[reg("V", BARE, ROOT_260)], root=ROOT_260),
    "value-260-text": copies(steps=ALL_QUERIES, regs=[reg("V", TEXT, ROOT_260)], root=ROOT_260),
    "value-259-text": copies(steps=ALL_QUERIES, regs=[reg("V", TEXT, ROOT_260[:-1])],
                             root=ROOT_260[:-1]),
    "holds-root": copies(steps=ALL_QUERIES, regs=[reg("R", HOLDS_ROOT, "", vsel=0x33,
                                                      vraw=0x8000 | 12)]),
    "short-names": copies(steps=ALL_QUERIES, regs=[reg("SH", TEXT, "D:\\Long Folder Name", 2,
                                                       "D:\\LONGFO~1")], root_short="PROD~1"),
    "name-20-capacity-20": copies(steps=[(FIND, ONE_SHORT, 0), (FIND, FITS, 0)],
                                  regs=[reg("ABCDEFGHIJKLMNOPQRST", TEXT, "d:\\apps")]),
    "legacy-name": copies(steps=[(SET_NAME, 0, 0), (PROFILES_KEY, FITS, 0), (GLOBAL_KEY, FITS, 0),
                                 (FIND, FITS, 0), (PROFILES_KEY, FITS, 0)], regs=TWO,
                          set_name="QRNV8"),
    "empty-name": copies(steps=[(SET_NAME, 0, 0), (INSTALL_PATH, FITS, 0),
                                (PATH_ADDITIONS, FITS, 0)], regs=TWO, set_name="", root=""),
    "empty-root": copies(steps=ALL_QUERIES, regs=TWO, root=""),
    "null-buffers": copies(steps=[(NULL_BUFFER, 0, 0), (NULL_BUFFER, 1, 0), (NULL_BUFFER, 2, 0),
                                  (NULL_BUFFER, 3, 0), (FIND, FITS, 0)], regs=TWO),
    "enum-more-data": copies(faults=(2, 2, 0), steps=ALL_QUERIES, regs=TWO),
    "open-fails": copies(faults=(1, 2, 1), steps=ALL_QUERIES, regs=TWO),
    "query-fails": copies(faults=(3, 1, 0), steps=ALL_QUERIES, regs=TWO),
    "short-fails": copies(faults=(4, 1, 0), steps=ALL_QUERIES, regs=TWO),
    # Kind 5: the state query of INSTALLEDCOPIES, before the walk and after it.
    "state-fails-before": copies(faults=(5, 1, 0), steps=ALL_QUERIES, regs=TWO),
    "state-fails-after": copies(faults=(5, 2, 1), steps=ALL_QUERIES, regs=TWO),
}


def within(directory, path, pairs=(), fault=0, dsel=0, draw=0, psel=0, praw=0):
    """pairs: (which, short form, sel, raw); which 0 dir, 1 path, 2/3 either less its
    closing backslash, 4 the extra name."""
    pairs = list(pairs) + [(0xFF, "", 0, 0)] * (3 - len(pairs))
    out = u8(dsel) + u16(draw) + u8(psel) + u16(praw)
    for which, _, sel, raw in pairs:
        out += u8(which) + u8(sel) + u16(raw)
    out += u8(fault)
    return out + texts(directory, path, *[p[1] for p in pairs], "")


PATH_WITHIN = {
    "closing-backslash": within("D:\\Apps\\Prod\\", "d:\\apps\\prod"),
    "longer-name": within("D:\\apps\\prod", "D:\\apps\\prod2"),
    "any-depth": within("D:\\apps", "D:\\apps\\prod\\x\\y"),
    "drive-root": within("D:\\", "D:\\anything"),
    "reverse": within("D:\\apps\\prod", "D:\\apps"),
    "empty-directory": within("", "\\x"),
    "short-forms": within("D:\\Program Files\\Prod", "D:\\PROGRA~1\\PROD\\BIN",
                          pairs=[(0, "D:\\PROGRA~1\\PROD", 0, 0)]),
    "short-260": within("D:\\dir", "D:\\dir\\x", pairs=[(0, "S\\", 2,
                                                                  boundary_raw(1, 0, 3))]),
    "short-empty": within("D:\\dir", "D:\\dir\\x", pairs=[(0, "", 0, 0)]),
    "short-fails": within("D:\\dir", "D:\\DIR\\x", pairs=[(1, "D:\\Q", 0, 0)], fault=2),
    "long-texts": within("C:\\a", "C:\\a\\", dsel=2, draw=boundary_raw(2, 0, 3), psel=1,
                         praw=600),
    # Fault byte 0x40: code page 932, where D:\\表 (95 5C) ends in no backslash.
    "double-byte-directory": within("D:\\\x95\x5C", "D:\\\x95", fault=0x40),
    # C:\\ア (83 41) and C:\\ヂ (83 61): a trail byte is no letter to fold.
    "double-byte-trail-letter": within("C:\\\x83\x41\\", "c:\\\x83\x61", fault=0x40),
}


def copy_name(name, earlier="", nsel=0, nraw=0, esel=0, eraw=0, capacity=200):
    return u8(nsel) + u16(nraw) + u8(esel) + u16(eraw) + u16(capacity) + texts(name, earlier)


COPY_NAME = {
    "copy1": copy_name("COPY1"),
    "legacy": copy_name("QRNV8", earlier="OLDNAME"),
    "legacy-lower-case": copy_name("qrnv8"),
    "empty": copy_name("", earlier="X"),
    "128": copy_name("n", nsel=2, nraw=boundary_raw(1, 0, 3)),
    "129": copy_name("n", earlier="KEPT", nsel=2, nraw=boundary_raw(2, 0, 3)),
    "tight-capacity": copy_name("COPY1", capacity=5),
}

def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def sound_dll():
    """A sound x64 DLL's headers and two sections, laid out as a linker lays them out."""
    b = bytearray(0x600)
    b[0:2] = b"MZ"
    b[60:64] = le32(0x80)
    pe, opt = 0x80, 0x80 + 24
    b[pe:pe + 4] = b"PE\0\0"
    b[pe + 4:pe + 6] = le16(0x8664)
    b[pe + 6:pe + 8] = le16(2)
    b[pe + 20:pe + 22] = le16(240)
    b[pe + 22:pe + 24] = le16(0x2022)
    b[opt:opt + 2] = le16(0x20B)
    for at, v in ((32, 0x1000), (36, 0x200), (56, 0x3000), (60, 0x200), (108, 16)):
        b[opt + at:opt + at + 4] = le32(v)
    for i, (name, va, raw) in enumerate(((b".text", 0x1000, 0x200), (b".data", 0x2000, 0x400))):
        s = opt + 240 + 40 * i
        b[s:s + len(name)] = name
        for at, v in ((8, 0x180), (12, va), (16, 0x200), (20, raw)):
            b[s + at:s + at + 4] = le32(v)
    return bytes(b)


def patched(data, at, value, size):
    b = bytearray(data)
    b[at:at + size] = value.to_bytes(size, "little")
    return bytes(b)


LIBRARY_HEADERS = {
    "sound-dll": sound_dll(),
    "optional-size-0": patched(sound_dll(), 0x80 + 20, 0, 2),
    "sections-past-file": patched(sound_dll(), 0x80 + 6, 0xFFFF, 2),
    "arm64": patched(sound_dll(), 0x80 + 4, 0xAA64, 2),
    "truncated": sound_dll()[:0x300],
}

# The SIDs as the system lays them out: Users (S-1-5-32-545), Everyone (S-1-1-0).
USERS_SID = bytes([1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 33, 2, 0, 0])
EVERYONE_SID = bytes([1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0])
PLAIN_SID = bytes([1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0]) + le32(1) + le32(2) + le32(3) + le32(1001)


def ace(kind, flags, body):
    return bytes([kind, flags]) + le16(4 + len(body)) + body


def acl(*aces):
    body = b"".join(aces)
    return bytes([2, 0]) + le16(8 + len(body)) + le16(len(aces)) + le16(0) + body


def folder_access(dacl, owner=None, no_dacl=False):
    flags = (1 if no_dacl else 0) | (2 if owner is not None else 0)
    owner = owner or b""
    return bytes([flags, len(owner)]) + owner + dacl


FOLDER_ACCESS = {
    "users-add-file": folder_access(acl(ace(0, 0, le32(2) + USERS_SID))),
    "deny-then-allow": folder_access(acl(ace(1, 0, le32(6) + USERS_SID),
                                         ace(0, 0, le32(0x1301BF) + USERS_SID))),
    "object-and-callback": folder_access(acl(
        ace(5, 0, le32(2) + le32(1) + b"\xAB" * 16 + USERS_SID),
        ace(9, 0, le32(0x40) + EVERYONE_SID + b"artx\0\0\0\0"),
        ace(11, 0x10, le32(0x10000000) + le32(3) + b"\xCD" * 32 + USERS_SID))),
    "owned-by-a-user": folder_access(acl(ace(0, 0, le32(0x1F01FF) + EVERYONE_SID)),
                                     owner=PLAIN_SID),
    "no-dacl": folder_access(b"", owner=USERS_SID, no_dacl=True),
}


def latin(*values):
    return b"\0".join(v.encode("latin-1") for v in values)


STORED_EXPANSION = {
    "expand": b"\x03" + latin("SystemRoot=C:\\Windows", "%SystemRoot%\\system32;%UNSET%;C:\\a;"),
    "plain": b"\x00" + latin("C:\\a;;%PATH%\x01tail"),
    "percents": b"\x05" + latin("A=x", "B=%A%", "%A%%B%%%C%"),
}

REGISTRATION_SPELLING = {
    "quotes": b"\x00" + latin('"C:\\QRN\\COPY1"', "C:\\QRN\\COPY1"),
    "expand": b"\x01" + latin("%SystemDrive%\\QRN/COPY1\\ .", "SystemDrive=C:",
                              "C:\\QRN\\COPY1"),
    "short": b"\x00" + latin("C:\\PROGRA~1\\QRN", "C:\\PROGRA~1\\QRN>C:\\Program Files\\QRN"),
    "verbatim": b"\x00" + latin("\\\\?\\C:\\QRN", "C:\\QRN"),
}

VISIBLE_TEXT = {
    "csi": b"\x00" + "a\x1b[2J\u009b2J\u0085".encode("utf-8"),
    "bidi": b"\x00" + "RLO\u202eexe.txt\u2066\u2069\u200f\ufeff".encode("utf-8"),
    "not-utf-8": b"\x00" + b"\x9b\xc0\xaf\xed\xa0\x80",
    "wide": b"\x01" + "C:\\\u202e\u009b".encode("utf-16-le") + b"\x00\xd8\x40\xdb\x01\xdc",
}

HARNESSES = {
    "fuzz_envpath": ENVPATH,
    "fuzz_class_path": CLASS_PATH,
    "fuzz_dll_main": DLL_MAIN,
    "fuzz_level": LEVEL,
    "fuzz_installed_copies": INSTALLED_COPIES,
    "fuzz_path_within": PATH_WITHIN,
    "fuzz_copy_name": COPY_NAME,
    "fuzz_folder_access": FOLDER_ACCESS,
    "fuzz_library_headers": LIBRARY_HEADERS,
    "fuzz_stored_expansion": STORED_EXPANSION,
    "fuzz_registration_spelling": REGISTRATION_SPELLING,
    "fuzz_visible_text": VISIBLE_TEXT,
}


def main(names):
    for harness, inputs in HARNESSES.items():
        if names and harness not in names:
            continue
        folder = os.path.join(HERE, "corpus", harness)
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            os.remove(os.path.join(folder, old))
        for name, data in inputs.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
