#!/usr/bin/env python3
"""Checks a cross-built macOS bundle from its bytes, as far as that is possible without a Mac.

    macos_bundle_check.py bundle BUNDLE VERSION       Info.plist, PkgInfo, moduleinfo.json, slices
    macos_bundle_check.py slice BUNDLE ARCH MINIMUM   one slice of the universal module
    macos_bundle_check.py dsym BUNDLE DSYM            the dSYM kept for crash reports

BUNDLE is ratebound.vst3, ratebound-stereo.vst3, ratebound.clap or ratebound.component; the
name decides what is expected, and its stem names the executable and the bundle identifier. ratebound.clap exports the data record clap_entry alone and has no moduleinfo.json: its
slices must hold the descriptor's texts instead. ratebound.component exports its factory alone,
which its Info.plist's AudioComponents entry names with the component's codes and version, and
imports only the CoreFoundation and AudioToolbox calls listed here besides libSystem's.

Each slice is thinned out of the universal file with llvm-lipo and read with llvm-otool and
llvm-objdump: the file type, the exported names, that no local symbol is left (stripped), the
libraries it links, the minimum macOS version, the initialiser sections, and for arm64 the ad-hoc
signature, whose page hashes are recomputed here over the slice's bytes. The LLVM tools are
found by their Debian names unless LLVM_LIPO, LLVM_OTOOL and LLVM_OBJDUMP name others.

The dSYM must carry both slices' UUIDs, name every source relative to the checkout, and turn
each export's address in the shipped slice back into a function and its source file, as whoever
reads a crash report would (llvm-dwarfdump and llvm-symbolizer, or LLVM_DWARFDUMP and
LLVM_SYMBOLIZER).
"""

import hashlib
import json
import os
import plistlib
import re
import struct
import subprocess
import sys
import tempfile

LIPO = os.environ.get("LLVM_LIPO", "llvm-lipo-14")
OTOOL = os.environ.get("LLVM_OTOOL", "llvm-otool-14")
OBJDUMP = os.environ.get("LLVM_OBJDUMP", "llvm-objdump-14")
DWARFDUMP = os.environ.get("LLVM_DWARFDUMP", "llvm-dwarfdump-14")
SYMBOLIZER = os.environ.get("LLVM_SYMBOLIZER", "llvm-symbolizer-14")

EXPORTS = {"_GetPluginFactory", "_bundleEntry", "_bundleExit", "_TCharToD"}
CLAP_EXPORTS = {"_clap_entry"}
# What a CLAP host reads from the module's records: the IDs and the descriptor's texts.
CLAP_TEXTS = ["example.kelvaris.ratebound", "Quillstone slew-rate limiter example", "Kelvaris",
              "clap.plugin-factory", "clap.audio-ports", "clap.params", "clap.state", "audio-effect",
              "mono", "Input", "Output"]
SYSTEM_LIBRARY = "/usr/lib/libSystem.B.dylib"
AU_EXPORTS = {"_RateboundAUFactory"}
CORE_FOUNDATION = "/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation"
AUDIO_TOOLBOX = "/System/Library/Frameworks/AudioToolbox.framework/Versions/A/AudioToolbox"
# Every call the Audio Unit may make into the two frameworks (docs/formats.md lists them): one more
# is a decision to take, and the test loader's stand-ins must learn it too.
AU_IMPORTS = {
    CORE_FOUNDATION: {
        "_CFRetain", "_CFRelease", "_CFGetTypeID", "_CFDictionaryGetTypeID", "_CFNumberGetTypeID",
        "_CFDataGetTypeID", "_CFStringGetTypeID", "_CFDictionaryCreateMutable",
        "_CFDictionarySetValue", "_CFDictionaryGetValue", "_kCFTypeDictionaryKeyCallBacks",
        "_kCFTypeDictionaryValueCallBacks", "_CFNumberCreate", "_CFNumberGetValue",
        "_CFDataCreate", "_CFDataGetBytePtr", "_CFDataGetLength", "_CFStringCreateWithCString",
        "_CFStringGetCString"},
    AUDIO_TOOLBOX: {"_AudioUnitRender", "_AudioUnitGetProperty"},
}
# The strings the component makes at run time: its parameter's name and the ClassInfo keys.
AU_TEXTS = ["Max rate", "Untitled", "version", "type", "subtype", "manufacturer", "data", "name",
            "part"]
# Sections whose entries the loader runs before or after any call into the module.
INITIALISER_SECTIONS = {"__mod_init_func", "__init_offsets", "__mod_term_func"}
OTOOL_CPU = {"x86_64": "X86_64", "arm64": "ARM64"}

failures = []


def fail(message):
    failures.append(message)


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed:\n{result.stderr}")
    return result.stdout


def stem(bundle):
    """ratebound, or ratebound-stereo: the bundle's name without its extension."""
    return os.path.splitext(os.path.basename(os.path.normpath(bundle)))[0]


def module_path(bundle):
    return os.path.join(bundle, "Contents", "MacOS", stem(bundle))


def is_clap(bundle):
    return os.path.basename(os.path.normpath(bundle)).endswith(".clap")


def is_component(bundle):
    return os.path.basename(os.path.normpath(bundle)).endswith(".component")


def au_version(version):
    """AU's 0xMMMMmmDD from the project's four parts: patch * 10 + tweak in the last byte."""
    major, minor, patch, tweak = (list(map(int, version.split("."))) + [0, 0, 0])[:4]
    return major << 16 | minor << 8 | (patch * 10 + tweak)


def check_audio_components(info, version):
    entries = info.get("AudioComponents")
    if not isinstance(entries, list) or len(entries) != 1 or not isinstance(entries[0], dict):
        fail(f"Info.plist: AudioComponents is {entries!r}, expected one entry")
        return
    entry = entries[0]
    expected = {
        "type": "aufx", "subtype": "rtbd", "manufacturer": "Klvr",
        "name": "Kelvaris: Quillstone slew-rate limiter example",
        "version": au_version(version),
        "factoryFunction": next(iter(AU_EXPORTS))[1:],
        "sandboxSafe": True, "tags": ["Effects"],
    }
    for key, value in expected.items():
        if entry.get(key) != value or type(entry.get(key)) is not type(value):
            fail(f"Info.plist: AudioComponents {key} is {entry.get(key)!r}, expected {value!r}")
    # Apple reserves the all-lower-case manufacturer codes; the validator's first stage tests it.
    if not re.search("[A-Z]", str(entry.get("manufacturer"))):
        fail("Info.plist: the manufacturer code has no upper-case letter")
    unexpected = set(entry) - set(expected) - {"description"}
    if unexpected:
        fail(f"Info.plist: AudioComponents holds keys {sorted(unexpected)}, not checked here")


def bundle_suffix(bundle):
    if is_clap(bundle):
        return ".clap"
    return ".component" if is_component(bundle) else ""


def check_bundle(bundle, version):
    contents = os.path.join(bundle, "Contents")
    with open(os.path.join(contents, "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    expected = {
        "CFBundleExecutable": stem(bundle),
        "CFBundlePackageType": "BNDL",
        # Each bundle its own identifier: macOS keeps one loaded bundle per identifier.
        "CFBundleIdentifier": "example.kelvaris." + stem(bundle) + bundle_suffix(bundle),
        "CFBundleVersion": version,
        # Three integers, as Apple reads it; the build version carries all four parts.
        "CFBundleShortVersionString": ".".join(version.split(".")[:3]),
    }
    for key, value in expected.items():
        if info.get(key) != value:
            fail(f"Info.plist: {key} is {info.get(key)!r}, expected {value!r}")

    with open(os.path.join(contents, "PkgInfo"), "rb") as f:
        if f.read() != b"BNDL????":
            fail("PkgInfo is not BNDL????")

    archs = run(LIPO, "-archs", module_path(bundle)).split()
    if sorted(archs) != ["arm64", "x86_64"]:
        fail(f"the module holds the slices {archs}, expected x86_64 and arm64")

    if is_component(bundle):
        check_audio_components(info, version)
    if is_clap(bundle) or is_component(bundle):
        if os.path.exists(os.path.join(contents, "Resources", "moduleinfo.json")):
            fail(f"{os.path.basename(bundle)} holds a VST3 moduleinfo.json")
        return
    with open(os.path.join(contents, "Resources", "moduleinfo.json"), encoding="utf-8") as f:
        catalogue = json.load(f)
    if catalogue.get("Name") != stem(bundle) or catalogue.get("Version") != version:
        fail(f"moduleinfo.json does not describe {stem(bundle)} {version}")
    if len(catalogue.get("Classes", [])) != 2:
        fail("moduleinfo.json does not list the two classes")


def catalogue_texts(bundle, version):
    """The class IDs and texts of moduleinfo.json, each with the byte strings that the module's
    constants may hold it as: a class ID in its 16 bytes, a text in 8 bits or in UTF-16. For
    ratebound.clap the descriptor's and the extensions' texts, null-terminated."""
    if is_clap(bundle):
        return dict((f"text {text!r}", [text.encode() + b"\0"]) for text in CLAP_TEXTS + [version])
    if is_component(bundle):
        return dict((f"text {text!r}", [text.encode() + b"\0"]) for text in AU_TEXTS)
    with open(os.path.join(bundle, "Contents", "Resources", "moduleinfo.json"), encoding="utf-8") as f:
        catalogue = json.load(f)
    wanted = {}

    def add_text(key, text):
        wanted[f"{key} {text!r}"] = [text.encode() + b"\0", text.encode("utf-16-le") + b"\0\0"]

    for key in ("Vendor", "URL", "E-Mail"):
        add_text(key, catalogue["Factory Info"][key])
    for entry in catalogue["Classes"]:
        wanted["CID " + entry["CID"]] = [bytes.fromhex(entry["CID"])]
        for key in ("Name", "Category", "Version", "SDKVersion"):
            add_text(key, entry[key])
    return wanted


def load_commands(text):
    """otool -l output as a list of {field: value} per load command and per section."""
    records = []
    for block in re.split(r"\n(?=Load command \d+|Section\n)", text):
        fields = {}
        for line in block.splitlines():
            parts = line.split(None, 1)
            if len(parts) == 2:
                fields.setdefault(parts[0], parts[1].strip())
        records.append(fields)
    return records


def verify_adhoc_signature(data, dataoff, datasize):
    """Recomputes the code directory's page hashes over the slice; returns what is wrong, if anything."""
    blob = data[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack_from(">III", blob, 0)
    if magic != 0xFADE0CC0:
        return "the signature is not an embedded-signature blob"
    for i in range(count):
        slot_type, offset = struct.unpack_from(">II", blob, 12 + 8 * i)
        if slot_type != 0:  # the code directory
            continue
        (cd_magic, _, _, flags, hash_offset, _, _, code_slots, code_limit, hash_size, hash_type, _,
         page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", blob, offset)
        if cd_magic != 0xFADE0C02:
            return "the code directory has the wrong magic number"
        if not flags & 0x2:
            return "the code directory is not marked ad hoc"
        if hash_type != 2 or hash_size != 32:
            return "the code directory does not use SHA-256"
        if code_limit != dataoff:
            return "the signature does not cover the slice up to itself"
        page = 1 << page_shift
        if code_slots != (code_limit + page - 1) // page:
            return "the signature does not hash every page"
        for slot in range(code_slots):
            start = slot * page
            digest = hashlib.sha256(data[start:min(start + page, code_limit)]).digest()
            stored = blob[offset + hash_offset + slot * 32:offset + hash_offset + (slot + 1) * 32]
            if digest != stored:
                return f"page {slot} does not match its hash in the signature"
        return None
    return "the signature has no code directory"


def check_slice(bundle, arch, minimum, version):
    with tempfile.TemporaryDirectory() as scratch:
        thin = os.path.join(scratch, "ratebound-" + arch)
        run(LIPO, module_path(bundle), "-thin", arch, "-output", thin)
        with open(thin, "rb") as f:
            data = f.read()
        header = run(OTOOL, "-hv", thin)
        libraries = run(OTOOL, "-L", thin)
        commands = load_commands(run(OTOOL, "-l", thin))
        exports_text = run(OBJDUMP, "--macho", "--exports-trie", thin)
        symbols_text = run(OBJDUMP, "--syms", thin)
        imports_text = run(OBJDUMP, "--macho", "--bind", "--lazy-bind", thin)

    header_line = header.strip().splitlines()[-1].split()
    if header_line[1] != OTOOL_CPU[arch] or header_line[4] != "BUNDLE":
        fail(f"{arch}: the Mach-O header says {header_line[1]} {header_line[4]}, expected {OTOOL_CPU[arch]} BUNDLE")

    exports = set(re.findall(r"^0x[0-9A-Fa-f]+\s+(\S+)", exports_text, re.MULTILINE))
    expected_exports = (CLAP_EXPORTS if is_clap(bundle)
                        else AU_EXPORTS if is_component(bundle) else EXPORTS)
    if exports != expected_exports:
        fail(f"{arch}: exports {sorted(exports)}, expected {sorted(expected_exports)}")

    # What ships is stripped: the symbol table keeps the exports and the imports, no local name.
    local = re.findall(r"^[0-9a-f]+ l .* (\S+)$", symbols_text, re.MULTILINE)
    if local:
        fail(f"{arch}: not stripped: {len(local)} local symbols, such as {local[0]}")

    linked = [line.split(" (")[0].strip() for line in libraries.splitlines()[1:] if line.strip()]
    expected_linked = ([CORE_FOUNDATION, AUDIO_TOOLBOX, SYSTEM_LIBRARY] if is_component(bundle)
                       else [SYSTEM_LIBRARY])
    if linked != expected_linked:
        fail(f"{arch}: links {linked}, expected {expected_linked}")
    if is_component(bundle):
        check_au_imports(arch, imports_text)

    versions = [c.get("version") if c.get("cmd") == "LC_VERSION_MIN_MACOSX" else c.get("minos")
                for c in commands if c.get("cmd") in ("LC_VERSION_MIN_MACOSX", "LC_BUILD_VERSION")]
    if versions != [minimum]:
        fail(f"{arch}: minimum macOS {versions}, expected {minimum}")

    for section in commands:
        if section.get("sectname") in INITIALISER_SECTIONS and int(section.get("size", "0"), 16):
            fail(f"{arch}: {section['sectname']} is not empty: a static constructor or destructor")

    signatures = [c for c in commands if c.get("cmd") == "LC_CODE_SIGNATURE"]
    if arch == "arm64":
        if not signatures:
            fail("arm64: not signed (no LC_CODE_SIGNATURE): macOS refuses to run it")
        else:
            problem = verify_adhoc_signature(data, int(signatures[0]["dataoff"]), int(signatures[0]["datasize"]))
            if problem:
                fail(f"arm64: {problem}")

    for what, forms in catalogue_texts(bundle, version).items():
        if not any(form in data for form in forms):
            fail(f"{arch}: moduleinfo.json names {what}, which the module does not hold")


def check_au_imports(arch, imports_text):
    """Each import from the frameworks is one of the calls the component is known to make."""
    libraries = {"CoreFoundation": CORE_FOUNDATION, "AudioToolbox": AUDIO_TOOLBOX}
    seen = dict((path, set()) for path in AU_IMPORTS)
    for line in imports_text.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[-2] in libraries:
            seen[libraries[fields[-2]]].add(fields[-1])
    for path, allowed in AU_IMPORTS.items():
        extra = seen[path] - allowed
        if extra:
            fail(f"{arch}: imports {sorted(extra)} from {os.path.basename(path)}, not among its known calls")
    if not seen[CORE_FOUNDATION] >= {"_CFRetain", "_CFRelease"}:
        fail(f"{arch}: the binds read {seen}: CFRetain and CFRelease are missing")


def uuids(path):
    return dict((arch, uuid) for uuid, arch in
                re.findall(r"^UUID: (\S+) \((\S+)\)", run(DWARFDUMP, "--uuid", path), re.MULTILINE))


def check_dsym(bundle, dsym):
    dwarf = os.path.join(dsym, "Contents", "Resources", "DWARF", stem(bundle))
    shipped = uuids(module_path(bundle))
    kept = uuids(dwarf)
    if kept != shipped:
        fail(f"the dSYM's UUIDs {kept} are not the shipped slices' {shipped}")
    for arch in OTOOL_CPU:
        # Directories of the line tables and compilation folders: an absolute one would be the
        # folder of the checkout or of the toolchain, which differ from build to build.
        lines = run(DWARFDUMP, "--arch", arch, "--debug-line", "--debug-info", dwarf)
        absolute = sorted(set(re.findall(r'(?:include_directories\[\s*\d+\] = |DW_AT_comp_dir\s+\()"(/[^"]*)"',
                                         lines)))
        if absolute:
            fail(f"{arch}: the dSYM names absolute folders, such as {absolute[0]}")
        exports = run(OBJDUMP, "--macho", "--exports-trie", "--arch", arch, module_path(bundle))
        for address, name in re.findall(r"^(0x[0-9A-Fa-f]+)\s+_(\S+)", exports, re.MULTILINE):
            if is_clap(bundle):
                # clap_entry is data: the dSYM names the variable and where it is defined.
                where = run(SYMBOLIZER, "--obj", dwarf, "--default-arch", arch, "DATA " + address).split("\n")
                if where[0] != name:
                    fail(f"{arch}: the dSYM turns {name}'s address {address} into {where[:2]}")
                continue
            # The name may be the function's own where the export is an alias of it.
            where = run(SYMBOLIZER, "--obj", dwarf, "--default-arch", arch, address).split("\n")
            folder = "au" if is_component(bundle) else "vst3"
            if where[0] == "??" or not re.match(rf"(\./)*{folder}/\S+\.cpp:\d+", where[1]):
                fail(f"{arch}: the dSYM turns {name}'s address {address} into {where[:2]}")


def main(argv):
    if len(argv) == 4 and argv[1] == "bundle":
        check_bundle(argv[2], argv[3])
    elif len(argv) in (5, 6) and argv[1] == "slice" and argv[3] in OTOOL_CPU:
        # The version is needed for ratebound.clap only, whose slices must hold it.
        check_slice(argv[2], argv[3], argv[4], argv[5] if len(argv) == 6 else "")
    elif len(argv) == 4 and argv[1] == "dsym":
        check_dsym(argv[2], argv[3])
    else:
        sys.exit(__doc__)
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
