#!/usr/bin/env python3
"""Shows that the tests of the Windows ARM64 modules catch a broken DLL.

    fault_check.py MODULE SCRATCH -- TEST_COMMAND...

MODULE is the bundle ratebound.vst3 (its Contents/arm64-win DLL is broken) or the ARM64 file
ratebound.clap. Copies it three times into SCRATCH, each with one fault, and runs TEST_COMMAND (the
test executable under its emulator) on each copy through RATEBOUND_TEST_BUNDLE, or for a .clap
RATEBOUND_TEST_CLAP (MODULE itself is replaced by the one that variable names, if any). Every run
must fail:
  - null-factory:       the factory function's first instructions replaced by "return null"
                        (GetPluginFactory, or the function clap_entry.get_factory points to);
  - skipped-relocations: every base relocation turned into padding, every pointer left as the
                        linker wrote it for the preferred base;
  - unknown-import:     one import (strlen) renamed to a C runtime function without a stand-in.
The unchanged copy must pass, so that it is the fault that fails each run.
"""

import os
import shutil
import struct
import subprocess
import sys

RETURN_NULL = struct.pack("<II", 0xD2800000, 0xD65F03C0)  # mov x0, #0; ret
GET_FACTORY_OFFSET = 32  # of get_factory in clap_entry's record
EXPORT_DIRECTORY, BASE_RELOCATION_DIRECTORY = 0, 5


class Pe:
    def __init__(self, data):
        self.data = data
        header = struct.unpack_from("<I", data, 0x3C)[0] + 4
        self.sections_count, = struct.unpack_from("<H", data, header + 2)
        optional_size, = struct.unpack_from("<H", data, header + 16)
        self.optional = header + 20
        self.image_base, = struct.unpack_from("<Q", data, self.optional + 24)
        self.section_table = self.optional + optional_size

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.optional + 112 + 8 * index)

    def offset(self, rva):
        for i in range(self.sections_count):
            _, va, raw_size, raw_offset = struct.unpack_from(
                "<IIII", self.data, self.section_table + 40 * i + 8)
            if va <= rva < va + raw_size:
                return raw_offset + rva - va
        raise SystemExit(f"fault_check: no section holds RVA 0x{rva:x} in the file")

    def export(self, name):
        rva, _ = self.directory(EXPORT_DIRECTORY)
        at = self.offset(rva)
        functions, names, ordinals = struct.unpack_from("<III", self.data, at + 28)
        count, = struct.unpack_from("<I", self.data, at + 24)
        for i in range(count):
            name_at = self.offset(struct.unpack_from("<I", self.data, self.offset(names) + 4 * i)[0])
            if self.data[name_at:self.data.index(0, name_at)].decode() == name:
                ordinal, = struct.unpack_from("<H", self.data, self.offset(ordinals) + 2 * i)
                return struct.unpack_from("<I", self.data, self.offset(functions) + 4 * ordinal)[0]
        raise SystemExit(f"fault_check: no export {name}")


def null_factory(data, clap):
    pe = Pe(data)
    if clap:
        # The record's pointer, not yet relocated, is the function's address at the preferred base.
        record = pe.offset(pe.export("clap_entry"))
        address, = struct.unpack_from("<Q", data, record + GET_FACTORY_OFFSET)
        at = pe.offset(address - pe.image_base)
    else:
        at = pe.offset(pe.export("GetPluginFactory"))
    data[at:at + len(RETURN_NULL)] = RETURN_NULL


def skipped_relocations(data, clap):
    pe = Pe(data)
    rva, size = pe.directory(BASE_RELOCATION_DIRECTORY)
    at, end, changed = pe.offset(rva), pe.offset(rva) + size, 0
    while at + 8 <= end:
        block_size, = struct.unpack_from("<I", data, at + 4)
        for entry in range(at + 8, at + block_size, 2):
            value, = struct.unpack_from("<H", data, entry)
            if value >> 12:
                struct.pack_into("<H", data, entry, value & 0xFFF)
                changed += 1
        at += block_size
    if not changed:
        raise SystemExit("fault_check: no relocation to skip")


def unknown_import(data, clap):
    found = data.find(b"\0strlen\0")
    if found < 0:
        raise SystemExit("fault_check: no strlen import")
    data[found + 1:found + 8] = b"strlex\0"


FAULTS = {
    "null-factory": null_factory,
    "skipped-relocations": skipped_relocations,
    "unknown-import": unknown_import,
}


def main(argv):
    if len(argv) < 4 or argv[2] != "--":
        raise SystemExit(__doc__)
    module, scratch, command = argv[0], argv[1], argv[3:]
    clap = module.rstrip("/").endswith(".clap")  # its factory is reached through clap_entry
    name, variable = ("ratebound.clap", "RATEBOUND_TEST_CLAP") if clap else \
        ("ratebound.vst3", "RATEBOUND_TEST_BUNDLE")
    module = os.environ.get(variable) or module  # the release's, when it names one
    shutil.rmtree(scratch, ignore_errors=True)
    failures = []
    for fault in ["none"] + list(FAULTS):
        copy = os.path.join(scratch, fault, name)
        os.makedirs(os.path.dirname(copy))
        if clap:
            shutil.copyfile(module, copy)
            dll = copy
        else:
            shutil.copytree(module, copy, symlinks=True)
            dll = os.path.join(copy, "Contents", "arm64-win", name)
        with open(dll, "rb") as f:
            data = bytearray(f.read())
        if fault != "none":
            FAULTS[fault](data, clap)
        with open(dll, "wb") as f:
            f.write(data)
        env = dict(os.environ, **{variable: copy})
        run = subprocess.run(command, env=env, capture_output=True, text=True)
        passed = run.returncode == 0
        print(f"{fault}: the tests {'pass' if passed else 'fail'} (exit {run.returncode})")
        if passed != (fault == "none"):
            failures.append(fault)
            sys.stdout.write(run.stdout[-3000:] + run.stderr[-3000:])
    shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        raise SystemExit(f"fault_check: not caught as expected: {', '.join(failures)}")


if __name__ == "__main__":
    main(sys.argv[1:])
