#!/usr/bin/env python3
"""Shows that the Mach-O tests catch a broken slice.

    fault_check.py BUNDLE ARCH SCRATCH -- TEST_COMMAND...

Copies the bundle (ratebound.vst3 or ratebound.clap) three times into SCRATCH, each with one fault
in the ARCH slice, and runs TEST_COMMAND (the slice's test executable, under its emulator if it
needs one) on each copy through RATEBOUND_TEST_BUNDLE, or for a .clap RATEBOUND_TEST_CLAP (BUNDLE
itself is replaced by the one that variable names, if any). Every run must fail:
  - null-factory:    the factory function's first instructions replaced by "return null"
                     (GetPluginFactory, or the function clap_entry.get_factory points to);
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
LC_SEGMENT_64 = 0x19
GET_FACTORY_OFFSET = 32  # of get_factory in clap_entry's record


def slice_offset(data, arch):
    (magic, count) = struct.unpack_from(">II", data, 0)
    if magic != 0xCAFEBABE:
        return 0
    for i in range(count):
        cpu, _, offset, _, _ = struct.unpack_from(">IIIII", data, 8 + 20 * i)
        if cpu == CPU[arch]:
            return offset
    raise SystemExit(f"fault_check: no {arch} slice")


def load_commands(data, base):
    ncmds = struct.unpack_from("<I", data, base + 16)[0]
    at = base + 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, at)
        yield cmd, at
        at += size


def file_offset(data, base, address):
    """The slice's file offset of an address as the linker laid it out (segment by segment)."""
    for cmd, at in load_commands(data, base):
        if cmd == LC_SEGMENT_64:
            vmaddr, vmsize, fileoff, filesize = struct.unpack_from("<QQQQ", data, at + 24)
            if vmaddr <= address < vmaddr + min(vmsize, filesize):
                return base + fileoff + address - vmaddr
    raise SystemExit(f"fault_check: no segment holds 0x{address:x} in the file")


def text_address(data, base):
    for cmd, at in load_commands(data, base):
        if cmd == LC_SEGMENT_64 and data[at + 8:at + 24].rstrip(b"\0") == b"__TEXT":
            return struct.unpack_from("<Q", data, at + 24)[0]
    raise SystemExit("fault_check: no __TEXT segment")


def dyld_info_command(data, base):
    """The file offset of the slice's LC_DYLD_INFO_ONLY command."""
    for cmd, at in load_commands(data, base):
        if cmd == LC_DYLD_INFO_ONLY:
            return at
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


def null_factory(data, base, arch, clap):
    if clap:
        # Exports are offsets from the header; the record's pointer, not yet rebased, is the
        # function's address as linked.
        text = text_address(data, base)
        record = file_offset(data, base, text + export_address(data, base, "_clap_entry"))
        at = file_offset(data, base, struct.unpack_from("<Q", data, record + GET_FACTORY_OFFSET)[0])
    else:
        at = base + export_address(data, base, "_GetPluginFactory")
    data[at:at + len(RETURN_NULL[arch])] = RETURN_NULL[arch]


def unknown_import(data, base, arch, clap):
    found = data.find(b"_strlen\0", base)
    if found < 0:
        raise SystemExit("fault_check: no _strlen import")
    while found >= 0:
        data[found:found + 8] = b"_strlex\0"
        found = data.find(b"_strlen\0", found + 1)


FAULTS = {
    "null-factory": null_factory,
    "skipped-rebase": lambda data, base, arch, clap: skip_rebases(data, base),
    "unknown-import": unknown_import,
}


def main(argv):
    if len(argv) < 5 or argv[3] != "--":
        raise SystemExit(__doc__)
    bundle, arch, scratch, command = argv[0], argv[1], argv[2], argv[4:]
    clap = bundle.rstrip("/").endswith(".clap")  # its factory is reached through clap_entry
    name, variable = ("ratebound.clap", "RATEBOUND_TEST_CLAP") if clap else \
        ("ratebound.vst3", "RATEBOUND_TEST_BUNDLE")
    bundle = os.environ.get(variable) or bundle  # the release's, when it names one
    shutil.rmtree(scratch, ignore_errors=True)
    failures = []
    for fault in ["none"] + list(FAULTS):
        copy = os.path.join(scratch, fault, name)
        shutil.copytree(bundle, copy, symlinks=True)
        module = os.path.join(copy, "Contents", "MacOS", "ratebound")
        with open(module, "rb") as f:
            data = bytearray(f.read())
        if fault != "none":
            FAULTS[fault](data, slice_offset(data, arch), arch, clap)
        with open(module, "wb") as f:
            f.write(data)
        env = dict(os.environ, **{variable: copy})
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
