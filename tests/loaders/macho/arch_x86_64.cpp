// The x86-64 slice. Apple's x86-64 calling convention is System V's, variadic arguments and the
// va_list record included, so glibc's formatting functions stand in unchanged.
#include <stdio.h>

#include "tests/loaders/macho/format.h"
#include "tests/loaders/macho/stand_ins.h"

namespace macho {

const ArchStandIns archStandIns = {
    cpuTypeX86_64,
    cpuSubtypeX86_64All,
    "x86_64",
    reinterpret_cast<void*>(&vsnprintf),
    reinterpret_cast<void*>(&vsprintf),
};

}  // namespace macho
