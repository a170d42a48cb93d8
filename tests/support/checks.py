"""What the Python test scripts share: counted checks, the command line, running a tool.

A script imports it from this folder, which it finds from its own place in the tree.
"""
import argparse
import subprocess


class Checks:
    """Counts the checks of one run and prints each failure (with every_pass, each pass too,
    so that the log reads as the run went)."""

    def __init__(self, every_pass=False):
        self.passed = 0
        self.failed = 0
        self.every_pass = every_pass

    def ok(self, condition, message, detail=""):
        if condition:
            self.passed += 1
            if self.every_pass:
                print("ok   " + message)
        else:
            self.failed += 1
            print("FAILED: " + message)
            if detail:
                print(detail)
        return condition

    def equal(self, got, expected, what):
        return self.ok(got == expected, "%s: expected %r, got %r" % (what, expected, got))

    def summary(self):
        """Prints the counts; the exit code: 0 only when checks ran and none failed."""
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 0 if self.failed == 0 and self.passed > 0 else 1


def arguments(options, scenarios=None):
    """The command line: every option given is required; with scenarios, one of their names
    comes first."""
    parser = argparse.ArgumentParser()
    if scenarios is not None:
        parser.add_argument("scenario", choices=sorted(scenarios))
    for option in options:
        parser.add_argument(option, required=True)
    return parser.parse_args()


def run(command, **kw):
    """A finished tool, its stdout and stderr together as text."""
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          **kw)


def loader_failed(returncode, stderr):
    """Whether a Wine run ended in a failure of Wine's own Unix process rather than of the
    program: on a loaded machine the C library's loader now and then fails an assertion as
    that process exits (exit 127, "Inconsistency detected by ld.so"), once in a whole run of
    the tests, and the program's exit code is lost with it."""
    return returncode == 127 and "Inconsistency detected by ld.so" in stderr


def project_version(build_dir):
    """The project's version as the build was configured with it (CMakeLists.txt's project()
    call, the one place it is written), read from the build's CMake cache."""
    with open(build_dir + "/CMakeCache.txt") as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.rstrip("\n").split("=", 1)[1]
    raise RuntimeError("no CMAKE_PROJECT_VERSION in the cache of " + build_dir)
