// Old symbol versions for the Linux AArch64 module, so that it loads on glibc 2.17 (the first
// glibc for AArch64) and later. As bundle/glibc-x86_64.h, whose comments say why.
#pragma once

__asm__(".symver dladdr,dladdr@GLIBC_2.17");
__asm__(".symver exp,exp@GLIBC_2.17");
__asm__(".symver log,log@GLIBC_2.17");
