"""The names a PE file exports, read from its export directory (no third-party module, so
that any interpreter the build finds can run the checks that use it)."""
import struct


def _rva_to_offset(sections, rva):
    for virtual, size, raw in sections:
        if virtual <= rva < virtual + size:
            return rva - virtual + raw
    raise ValueError("RVA 0x%x lies in no section" % rva)


def exported_names(data):
    """The sorted export names of the PE image in data ([] when it exports nothing)."""
    if data[:2] != b"MZ":
        raise ValueError("not a PE file")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections_count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    export_rva, export_size = struct.unpack_from("<II", data, directories)
    sections = []
    table = optional + optional_size
    for i in range(sections_count):
        virtual_size, virtual, raw_size, raw = struct.unpack_from("<IIII", data,
                                                                  table + 40 * i + 8)
        sections.append((virtual, max(virtual_size, raw_size), raw))
    if export_rva == 0 or export_size == 0:
        return []
    directory = _rva_to_offset(sections, export_rva)
    count, = struct.unpack_from("<I", data, directory + 24)
    names_rva, = struct.unpack_from("<I", data, directory + 32)
    names = []
    for i in range(count):
        name_rva, = struct.unpack_from("<I", data, _rva_to_offset(sections, names_rva) + 4 * i)
        start = _rva_to_offset(sections, name_rva)
        names.append(data[start:data.index(b"\0", start)].decode("ascii"))
    return sorted(names)


# What the library imports from the trace service, and all that its release form exports.
TRACE_SERVICE_NAMES = sorted(["g_pGTCB", "ossThreadID", "_gtraceEntry", "_gtraceVar",
                              "_gtraceExit", "ossSnprintf"])
