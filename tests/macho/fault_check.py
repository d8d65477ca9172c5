#!/usr/bin/env python3
"""Shows that the Mach-O end-to-end tests catch a broken slice.

    fault_check.py BUNDLE ARCH SCRATCH -- TEST_COMMAND...

Copies the bundle three times into SCRATCH, each with one fault in the ARCH slice, and runs
TEST_COMMAND (the slice's test executable, under its emulator if it needs one) on each copy through
RATEBOUND_TEST_BUNDLE (BUNDLE itself is replaced by the one RATEBOUND_TEST_BUNDLE names, if any).
Every run must fail:
  - null-factory:    GetPluginFactory's first instructions replaced by "return null";
  - skipped-rebase:  the rebase table skipped, every pointer left as the linker wrote it;
  - unknown-import:  one import (_strlen) renamed to a libSystem function without a stand-in.
The unchanged copy must pass, so that it is the fault that fails each run.
"""

import os
import shutil
import struct
import subprocess
import sys

CPU = {"x86_64": 0x01000007, "arm64": 0x0100000C}
# "return a null pointer" in each slice's machine code.
RETURN_NULL = {
    "x86_64": bytes([0x31, 0xC0, 0xC3]),                     # xor eax, eax; ret
    "arm64": struct.pack("<II", 0xD2800000, 0xD65F03C0),   # mov x0, #0; ret
}
LC_DYLD_INFO_ONLY = 0x80000022


def slice_offset(data, arch):
    (magic, count) = struct.unpack_from(">II", data, 0)
    if magic != 0xCAFEBABE:
        return 0
    for i in range(count):
        cpu, _, offset, _, _ = struct.unpack_from(">IIIII", data, 8 + 20 * i)
        if cpu == CPU[arch]:
            return offset
    raise SystemExit(f"fault_check: no {arch} slice")


def dyld_info_command(data, base):
    """The file offset of the slice's LC_DYLD_INFO_ONLY command."""
    ncmds = struct.unpack_from("<I", data, base + 16)[0]
    at = base + 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, at)
        if cmd == LC_DYLD_INFO_ONLY:
            return at
        at += size
    raise SystemExit("fault_check: no LC_DYLD_INFO_ONLY")


def dyld_info(data, base):
    return struct.unpack_from("<10I", data, dyld_info_command(data, base) + 8)


def uleb(data, at):
    value, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def export_address(data, base, name):
    info = dyld_info(data, base)
    trie = base + info[8]
    node, rest = 0, name
    while True:
        size, at = uleb(data, trie + node)
        if not rest:
            _, at = uleb(data, at)  # flags
            return uleb(data, at)[0]
        at += size
        count = data[at]
        at += 1
        for _ in range(count):
            end = data.index(0, at)
            edge = data[at:end].decode()
            child, at = uleb(data, end + 1)
            if rest.startswith(edge):
                node, rest = child, rest[len(edge):]
                break
        else:
            raise SystemExit(f"fault_check: no export {name}")


def skip_rebases(data, base):
    """Sets the size of the rebase table to 0, so that every pointer stays as the linker wrote
    it. One skipped pointer alone may be one the module overwrites before it reads it (the
    kernel path starts as the address of the function that chooses it)."""
    size_at = dyld_info_command(data, base) + 12
    if struct.unpack_from("<I", data, size_at)[0] == 0:
        raise SystemExit("fault_check: no rebase to skip")
    struct.pack_into("<I", data, size_at, 0)


def null_factory(data, base, arch):
    address = export_address(data, base, "_GetPluginFactory")
    data[base + address:base + address + len(RETURN_NULL[arch])] = RETURN_NULL[arch]


def unknown_import(data, base, arch):
    found = data.find(b"_strlen\0", base)
    if found < 0:
        raise SystemExit("fault_check: no _strlen import")
    while found >= 0:
        data[found:found + 8] = b"_strlex\0"
        found = data.find(b"_strlen\0", found + 1)


FAULTS = {
    "null-factory": null_factory,
    "skipped-rebase": lambda data, base, arch: skip_rebases(data, base),
    "unknown-import": unknown_import,
}


def main(argv):
    if len(argv) < 5 or argv[3] != "--":
        raise SystemExit(__doc__)
    bundle, arch, scratch, command = argv[0], argv[1], argv[2], argv[4:]
    bundle = os.environ.get("RATEBOUND_TEST_BUNDLE") or bundle  # the release's, when it names one
    shutil.rmtree(scratch, ignore_errors=True)
    failures = []
    for fault in ["none"] + list(FAULTS):
        copy = os.path.join(scratch, fault, "ratebound.vst3")
        shutil.copytree(bundle, copy, symlinks=True)
        module = os.path.join(copy, "Contents", "MacOS", "ratebound")
        with open(module, "rb") as f:
            data = bytearray(f.read())
        if fault != "none":
            FAULTS[fault](data, slice_offset(data, arch), arch)
        with open(module, "wb") as f:
            f.write(data)
        env = dict(os.environ, RATEBOUND_TEST_BUNDLE=copy)
        run = subprocess.run(command, env=env, capture_output=True, text=True)
        passed = run.returncode == 0
        print(f"{arch} {fault}: the tests {'pass' if passed else 'fail'} (exit {run.returncode})")
        if passed != (fault == "none"):
            failures.append(fault)
            sys.stdout.write(run.stdout[-3000:] + run.stderr[-3000:])
    shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        raise SystemExit(f"fault_check: not caught as expected: {', '.join(failures)}")


if __name__ == "__main__":
    main(sys.argv[1:])
