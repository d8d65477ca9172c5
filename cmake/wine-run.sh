#!/bin/sh
# Runs a Windows program of the build under wine, in the build tree's own wine prefix, for a build
# step (tools/CMakeLists.txt: moduleinfo.json from the x86-64 module):
#   cmake/wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# Wine's background processes (the server, services, explorer) outlive the program; they get no
# descriptor of the build's, whose tool would otherwise wait for them, and the script waits for
# the server to end, so that a later stage starts the prefix afresh. Its output is shown after.
set -u
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
mkdir -p "$prefix"
log="$prefix/wine-run.log"
wine "$@" >"$log" 2>&1 </dev/null
status=$?
wineserver -w >/dev/null 2>&1 </dev/null
cat "$log"
exit $status
