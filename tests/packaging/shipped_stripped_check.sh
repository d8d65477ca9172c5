#!/usr/bin/env bash
# Checks that every ELF, PE and WebAssembly binary below the given folders is stripped as a user
# should get it: no symbol table beyond what dynamic linking needs, no debug sections, and a debug
# link that names its separated debug information; an ELF file also without the compiler's
# .comment and with its build id and dynamic symbols; a WebAssembly module without any custom
# section. Mach-O files are checked by macos_bundle_check.py.
#
#   tests/packaging/shipped_stripped_check.sh FOLDER...
set -euo pipefail

failed=0
count=0
fail() { echo "not stripped: $1: $2" >&2; failed=1; }

while IFS= read -r -d '' file; do
  case "$(file -b "$file")" in
    ELF*)
      count=$((count + 1))
      sections=$(readelf -S -W "$file")
      for section in .symtab .comment; do
        grep -qF " $section " <<<"$sections" && fail "$file" "has $section"
      done
      grep -q ' \.debug_' <<<"$sections" && fail "$file" "has debug sections"
      for section in .gnu_debuglink .note.gnu.build-id .dynsym; do
        grep -qF " $section " <<<"$sections" || fail "$file" "has no $section"
      done
      ;;
    WebAssembly*)
      # No custom section: no debug information, names or producers.
      count=$((count + 1))
      wasm-objdump -h "$file" | grep -q ' Custom ' && fail "$file" "has custom sections"
      ;;
    PE32*)
      # x86-64 and ARM64 alike: LLVM's tools read both (MinGW's objdump x86 only).
      count=$((count + 1))
      headers=$(llvm-objdump-14 -h "$file")
      grep -q ' \.debug_' <<<"$headers" && fail "$file" "has debug sections"
      grep -q ' \.gnu_debuglink ' <<<"$headers" || fail "$file" "has no .gnu_debuglink"
      llvm-readobj-14 --file-headers "$file" | grep -q 'SymbolCount: 0$' || fail "$file" "has a COFF symbol table"
      ;;
  esac
done < <(find "$@" -type f -print0)

if [ "$count" -eq 0 ]; then
  echo "shipped_stripped_check: no ELF, PE or WebAssembly file below $*" >&2
  exit 1
fi
[ "$failed" -eq 0 ] || exit 1
echo "shipped_stripped_check: $count ELF, PE and WebAssembly files, all stripped (the ELF and PE ones with a debug link)"
