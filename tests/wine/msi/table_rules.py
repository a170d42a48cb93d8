"""The table rules that Windows Installer's validation (the ICEs of its validation suite)
checks and that apply to this package's tables, read from the built package with msiinfo
export. No validator runs here: each rule is written out below from what the ICE checks.

  ICE02  a component's KeyPath names a file or registry row of that component
  ICE03  column types: Filename (SHORT|long, or an 8.3 name alone; no character a file
         name cannot hold), DefaultDir (the same for the target part), Identifier, GUID
         (upper case, in braces) and Version
  ICE08  no two components share a ComponentId
  ICE18  a component without a KeyPath has its folder in CreateFolder
  ICE21  every component belongs to a feature
  ICE24  ProductCode a GUID, ProductVersion a.b.c[.d] within range, ProductLanguage a number
  ICE30  no two components install a file of one name (long or short) into one folder
  ICE61  the Upgrade table's ActionProperty upper case and in SecureCustomProperties
  ICE80  every component 64-bit in a 64-bit package (the summary's Template x64)
  ICE82  no two actions of one sequence table share a sequence number

    table_rules.py MSIINFO PACKAGE      (prints each rule broken, exits 1 if any)
"""
import re
import subprocess
import sys

RULES = ["ICE02", "ICE03", "ICE08", "ICE18", "ICE21", "ICE24", "ICE30", "ICE61", "ICE80",
         "ICE82"]

# What a long file name cannot hold (ICE03's Filename type), and what a short one can,
# besides letters and digits.
NOT_IN_LONG = set('\\?|><:/*"')
IN_SHORT = set("$%'-_@~`!(){}^#&")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_.]{0,71}$")
GUID = re.compile(r"^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$")
COMPONENT_64BIT = 0x100
COMPONENT_REGISTRY_KEY_PATH = 0x4
SEQUENCES = ["InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence",
             "AdminUISequence", "AdvtExecuteSequence"]


def export(msiinfo, package, name, cwd=None):
    """The rows of one table as dicts by column; [] for a table the package lacks."""
    done = subprocess.run([msiinfo, "export", package, name], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, cwd=cwd)
    lines = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
    if done.returncode != 0 or len(lines) < 3:
        return []
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def short_name_ok(name):
    stem, dot, extension = name.partition(".")
    valid = lambda part: all(c.isascii() and (c.isalnum() or c in IN_SHORT) for c in part)
    return (1 <= len(stem) <= 8 and valid(stem) and "." not in extension
            and (not dot or 1 <= len(extension) <= 3) and valid(extension))


def filename_fault(value):
    """Why a Filename value breaks ICE03, or None."""
    short, bar, long_name = value.partition("|")
    if not bar:
        return None if short_name_ok(short) else "%r is no 8.3 name and has no SHORT|" % value
    if not short_name_ok(short):
        return "%r: the short part is no 8.3 name" % value
    if not long_name or set(long_name) & NOT_IN_LONG or long_name[-1] in ". ":
        return "%r: the long part is no file name" % value
    return None


def version_ok(text, ranges=(65535, 65535, 65535, 65535)):
    fields = text.split(".")
    return (1 <= len(fields) <= len(ranges) and all(f.isdigit() for f in fields)
            and all(int(f) <= top for f, top in zip(fields, ranges)))


def check(msiinfo, package, cwd=None):
    """[(rule, what is wrong)] of the package; [] where every rule holds."""
    tables = {name: export(msiinfo, package, name, cwd) for name in
              ["File", "Component", "Directory", "FeatureComponents", "Feature", "CreateFolder",
               "Registry", "Property", "Upgrade"] + SEQUENCES}
    faults = []
    files = {r["File"]: r for r in tables["File"]}
    components = {r["Component"]: r for r in tables["Component"]}
    registry = {r["Registry"]: r for r in tables["Registry"]}
    properties = {r["Property"]: r["Value"] for r in tables["Property"]}

    for name, row in components.items():
        key = row["KeyPath"]
        if not key:
            continue
        if int(row["Attributes"]) & COMPONENT_REGISTRY_KEY_PATH:
            if registry.get(key, {}).get("Component_") != name:
                faults.append(("ICE02", "%s: KeyPath %s is no registry row of it" % (name, key)))
        elif files.get(key, {}).get("Component_") != name:
            faults.append(("ICE02", "%s: KeyPath %s is no file of it" % (name, key)))

    for key, row in files.items():
        fault = filename_fault(row["FileName"])
        if fault:
            faults.append(("ICE03", "File %s: %s" % (key, fault)))
        if row["Version"] and not version_ok(row["Version"]):
            faults.append(("ICE03", "File %s: version %r" % (key, row["Version"])))
    for row in tables["Directory"]:
        if not row["Directory_Parent"]:
            continue  # the root names the source (SourceDir), no folder that is made
        target = row["DefaultDir"].split(":")[0]
        fault = None if target == "." else filename_fault(target)
        if fault:
            faults.append(("ICE03", "Directory %s: %s" % (row["Directory"], fault)))
    identifiers = [("File", k) for k in files] + [("Component", k) for k in components] + \
        [("Directory", r["Directory"]) for r in tables["Directory"]] + \
        [("Feature", r["Feature"]) for r in tables["Feature"]] + \
        [("Property", k) for k in properties]
    for table, key in identifiers:
        if not IDENTIFIER.match(key):
            faults.append(("ICE03", "%s %r is no identifier" % (table, key)))
    for name, row in components.items():
        if not GUID.match(row["ComponentId"]):
            faults.append(("ICE03", "Component %s: ComponentId %r" % (name, row["ComponentId"])))

    codes = {}
    for name, row in components.items():
        codes.setdefault(row["ComponentId"], []).append(name)
    faults += [("ICE08", "ComponentId %s of %s" % (code, sorted(names)))
               for code, names in codes.items() if len(names) > 1]

    created = {(r["Directory_"], r["Component_"]) for r in tables["CreateFolder"]}
    faults += [("ICE18", "%s has no KeyPath and no CreateFolder row of %s" % (n, r["Directory_"]))
               for n, r in components.items()
               if not r["KeyPath"] and (r["Directory_"], n) not in created]

    in_feature = {r["Component_"] for r in tables["FeatureComponents"]}
    faults += [("ICE21", "%s belongs to no feature" % n) for n in components if n not in in_feature]

    if not GUID.match(properties.get("ProductCode", "")):
        faults.append(("ICE24", "ProductCode %r" % properties.get("ProductCode")))
    if not version_ok(properties.get("ProductVersion", ""), (255, 255, 65535, 65535)) or \
            len(properties.get("ProductVersion", "").split(".")) < 3:
        faults.append(("ICE24", "ProductVersion %r" % properties.get("ProductVersion")))
    if not properties.get("ProductLanguage", "").isdigit():
        faults.append(("ICE24", "ProductLanguage %r" % properties.get("ProductLanguage")))

    by_place = {}
    for key, row in files.items():
        folder = components.get(row["Component_"], {}).get("Directory_")
        for name in row["FileName"].split("|"):
            by_place.setdefault((folder, name.lower()), set()).add(row["Component_"])
    faults += [("ICE30", "%s in %s from %s" % (name, folder, sorted(owners)))
               for (folder, name), owners in sorted(by_place.items()) if len(owners) > 1]

    secure = set(properties.get("SecureCustomProperties", "").split(";"))
    for row in tables["Upgrade"]:
        prop = row["ActionProperty"]
        if prop != prop.upper() or prop not in secure:
            faults.append(("ICE61", "ActionProperty %s upper case and secure" % prop))

    template = subprocess.run([msiinfo, "suminfo", package], stdout=subprocess.PIPE).stdout
    if re.search(rb"^Template: (x64|Intel64|Arm64);", template, re.M):
        faults += [("ICE80", "%s is not 64-bit in a 64-bit package" % n)
                   for n, r in components.items() if not int(r["Attributes"]) & COMPONENT_64BIT]

    for table in SEQUENCES:
        numbers = {}
        for row in tables[table]:
            if row["Sequence"] and int(row["Sequence"]) > 0:
                numbers.setdefault(int(row["Sequence"]), []).append(row["Action"])
        faults += [("ICE82", "%s: %s share %d" % (table, sorted(actions), number))
                   for number, actions in sorted(numbers.items()) if len(actions) > 1]
    return faults


def main():
    faults = check(sys.argv[1], sys.argv[2])
    for rule, what in faults:
        print("%s: %s" % (rule, what))
    print("%d rules checked, %d faults" % (len(RULES), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
