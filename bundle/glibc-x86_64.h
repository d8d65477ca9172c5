// Old symbol versions for the Linux x86-64 module, so that it loads on glibc 2.17 and later.
// Force-included into every translation unit of the module; each directive binds the references
// of its own unit only, and names no symbol that the unit does not use.
//
// glibc 2.34 moved dladdr into libc.so.6 and kept its first version there; before 2.34 that
// version lives in libdl.so.2, which every host has loaded for its own dlopen. exp and log got
// new versions in 2.29 for dropping the error-handling wrapper; the old ones compute the same.
#pragma once

__asm__(".symver dladdr,dladdr@GLIBC_2.2.5");
__asm__(".symver exp,exp@GLIBC_2.2.5");
__asm__(".symver log,log@GLIBC_2.2.5");
