#!/usr/bin/env python3
"""Checks that the Windows ARM64 modules keep x29 for frame records alone.

    frame_records_check.py OBJDUMP BUNDLE CLAP

Windows on Arm requires x29 to point at a frame record at all times, so nothing in a module may
write it but the set-up of a record (mov x29, sp / add x29, sp, #n) and its restore (ldp x29, x30,
[sp...]): no arithmetic, move, load or conditional select into x29 or w29, no write-back address
on it. Disassembles the bundle's Contents/arm64-win DLL and ratebound.clap with OBJDUMP
(llvm-objdump) and lists every other instruction that writes x29, with the function it is in when
the file has symbols. RATEBOUND_TEST_BUNDLE and RATEBOUND_TEST_CLAP name other files (the
release's stripped ones).
"""

import os
import re
import subprocess
import sys

FP = {"x29", "w29"}
# Instructions whose first operand is read, not written.
READS_FIRST = re.compile(
    r"^(st(?!.*xr$|.*xp$)|cmp|cmn|tst|ccmp|ccmn|fcmp|fccmp|cbz|cbnz|tbz|tbnz|br|blr|ret|prfm|msr|"
    r"sys|dc|ic|at|tlbi)")
# Loads of a register pair write their second operand too.
PAIR_LOAD = re.compile(r"^ld.*p(sw)?$")
WRITE_BACK = re.compile(r"\[(x29|w29)(, [^\]]*)?\]!|\[(x29|w29)\],")


def allowed(mnemonic, operands):
    if mnemonic == "mov" and operands[:2] == ["x29", "sp"]:
        return True
    if mnemonic == "add" and operands[:2] == ["x29", "sp"]:
        return True
    return mnemonic == "ldp" and operands[:2] == ["x29", "x30"] and operands[2].startswith("[sp")


def writes_x29(mnemonic, text):
    operands = [o.strip() for o in text.split(",")]
    written = []
    if not READS_FIRST.match(mnemonic):
        written.append(operands[0])
    if PAIR_LOAD.match(mnemonic) and len(operands) > 1:
        written.append(operands[1])
    if WRITE_BACK.search(text):
        return True
    return any(o in FP for o in written) and not allowed(mnemonic, operands)


def check(objdump, path):
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True,
                             capture_output=True, text=True).stdout
    function, found, count = "(no symbol)", [], 0
    for line in listing.splitlines():
        header = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if header:
            function = header.group(1)
            continue
        parts = line.split("\t")
        if len(parts) < 3 or not re.match(r"^\s*[0-9a-f]+:", parts[0]):
            continue
        count += 1
        mnemonic, text = parts[1].strip(), parts[2].split("//")[0].strip()
        if writes_x29(mnemonic, text):
            found.append(f"{parts[0].strip()} {mnemonic} {text}   in {function}")
    if count < 1000:
        raise SystemExit(f"frame_records_check: {path}: only {count} instructions disassembled")
    return found


def main():
    objdump, bundle, clap = sys.argv[1:4]
    bundle = os.environ.get("RATEBOUND_TEST_BUNDLE") or bundle
    clap = os.environ.get("RATEBOUND_TEST_CLAP") or clap
    failed = False
    for path in (os.path.join(bundle, "Contents", "arm64-win", "ratebound.vst3"), clap):
        found = check(objdump, path)
        if found:
            failed = True
            print(f"{path}: {len(found)} instructions write x29 outside a frame record's set-up "
                  "and restore:")
            for line in found[:20]:
                print("  " + line)
        else:
            print(f"{path}: x29 is written only by frame records' set-up and restore")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
