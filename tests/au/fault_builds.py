#!/usr/bin/env python3
"""Shows that our Audio Unit host's tests catch a broken adapter, not only a broken file.

    fault_builds.py SOURCE SCRATCH ZIG_DIR -- TEST_COMMAND...

Copies the source tree SOURCE into SCRATCH once, configures one x86-64 macOS slice build of it
(cmake/macos-x86_64.cmake, Zig from ZIG_DIR) and builds ratebound.component; then, one at a time,
patches one line of the adapter, rebuilds (one file and the link) and runs TEST_COMMAND (the
x86-64 AU tests) on that component through RATEBOUND_TEST_AU. The unchanged build must pass and
every broken one fail:
  - events-at-slice-start:  every scheduled event switches the rate at frame 0;
  - channels-share-a-state: both channels run through the first channel's limiter state;
  - classinfo-unreleased:   a number put into the ClassInfo dictionary keeps the unit's reference;
  - classinfo-released-twice: the dictionary's data released once more by the unit;
  - frames-above-maximum:   a render of more frames than MaximumFramesPerSlice is not refused.
A patch whose line is no longer in the file fails the check: the adapter changed, and the fault
has to be written for its new form. The null factory is fault_check.py's, on both slices.
"""

import os
import shutil
import subprocess
import sys

FAULTS = {
    "events-at-slice-start": (
        "au/render.cpp",
        "const uint32_t at = u->events[i].offset < frames ? u->events[i].offset : frames;",
        "const uint32_t at = 0;"),
    "channels-share-a-state": (
        "au/render.cpp",
        "limiterRunChannelSpan(&u->coeffs, u->states, channels, in, out, from, to);",
        "for (uint32_t k = 0; k < channels; ++k)\n"
        "    limiterRunChannelSpan(&u->coeffs, u->states, 1, in + k, out + k, from, to);"),
    "classinfo-unreleased": (
        "au/class_info.cpp",
        "au::CFDictionarySetValue(dict, key, number);\n  au::CFRelease(number);",
        "au::CFDictionarySetValue(dict, key, number);"),
    "classinfo-released-twice": (
        "au/class_info.cpp",
        "au::CFRelease(data);\n  }",
        "au::CFRelease(data);\n    au::CFRelease(data);\n  }"),
    "frames-above-maximum": (
        "au/render.cpp",
        "if (frames > u->maxFrames) return au::kErrTooManyFramesToProcess;",
        ""),
}


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def main(argv):
    if len(argv) < 5 or argv[3] != "--":
        raise SystemExit(__doc__)
    source, scratch, zig, command = os.path.abspath(argv[0]), argv[1], argv[2], argv[4:]
    tree, build = os.path.join(scratch, "src"), os.path.join(scratch, "build")
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(source, tree, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", "build", "fuzz-corpus"))
    configure = run(["cmake", "-S", tree, "-B", build, "-G", "Ninja",
                     f"-DCMAKE_TOOLCHAIN_FILE={tree}/cmake/macos-x86_64.cmake",
                     f"-DRATEBOUND_ZIG_DIR={zig}", "-DCMAKE_BUILD_TYPE=Release",
                     "-DBUILD_TESTING=OFF"])
    if configure.returncode:
        raise SystemExit("fault_builds: configure failed\n" + configure.stdout[-3000:] +
                         configure.stderr[-3000:])
    component = os.path.join(build, "ratebound.component")
    failures = []
    for fault in ["none"] + list(FAULTS):
        original = None
        if fault != "none":
            name, old, new = FAULTS[fault]
            path = os.path.join(tree, name)
            with open(path) as f:
                original = f.read()
            if original.count(old) != 1:
                raise SystemExit(f"fault_builds: {fault}: the line to break is not once in {name}")
            with open(path, "w") as f:
                f.write(original.replace(old, new))
        built = run(["cmake", "--build", build, "--target", "ratebound_au", "--parallel", "2"])
        if built.returncode:
            raise SystemExit(f"fault_builds: {fault}: the build failed\n" + built.stdout[-3000:])
        tests = run(command, env=dict(os.environ, RATEBOUND_TEST_AU=component))
        passed = tests.returncode == 0
        failed = [line.split("]", 1)[1].strip() for line in tests.stdout.splitlines()
                  if line.startswith("[  FAILED  ]") and "," not in line and "(" not in line]
        print(f"{fault}: the tests {'pass' if passed else 'fail'} (exit {tests.returncode})" +
              (": " + ", ".join(failed[:4]) + (" ..." if len(failed) > 4 else "") if failed else ""))
        if passed != (fault == "none"):
            failures.append(fault)
            sys.stdout.write(tests.stdout[-3000:] + tests.stderr[-3000:])
        if original is not None:
            with open(path, "w") as f:
                f.write(original)
    shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        raise SystemExit(f"fault_builds: not caught as expected: {', '.join(failures)}")


if __name__ == "__main__":
    main(sys.argv[1:])
