// The crossings between this process's code (AAPCS64 as on Linux) and a Windows ARM64 image's.
// The two conventions agree on the argument, result and callee-saved registers; they differ in
// x18, which Windows gives the platform (it holds the thread block, the TEB, and no Windows code
// ever writes it) and Linux code may use as it likes. Every crossing keeps the caller's x18 and
// gives it back. (They differ in variadic calls too, which none of the imports is: Windows passes
// every variadic argument, floating-point ones as well, in x0-x7 and then in 8-byte stack slots,
// and its va_list is a plain pointer to such slots, which the vfprintf stand-in reads.)

        .text

// uint64_t pe_call_in(const void* function, void* teb, uint64_t a0, uint64_t a1, uint64_t a2)
// Calls into the image with x18 holding the thread block: the entry point, TLS callbacks, the
// initialisers a stand-in of _initterm runs.
        .globl pe_call_in
        .type pe_call_in, %function
pe_call_in:
        stp x29, x30, [sp, #-32]!
        mov x29, sp
        str x18, [sp, #16]
        mov x16, x0
        mov x18, x1
        mov x0, x2
        mov x1, x3
        mov x2, x4
        blr x16
        ldr x18, [sp, #16]
        ldp x29, x30, [sp], #32
        ret
        .size pe_call_in, . - pe_call_in

// Reached from a stub of the image's stub page with the exported function in x16: the function
// is called with this thread's block in x18 and all eight argument registers of each kind as the
// caller left them. The frame moves the stack, so arguments passed on it would be misread: the
// exports called this way (GetPluginFactory, DllMain) take theirs in registers.
        .globl pe_export_enter
        .type pe_export_enter, %function
pe_export_enter:
        sub sp, sp, #224
        stp x29, x30, [sp]
        mov x29, sp
        stp x18, x16, [sp, #16]
        stp x0, x1, [sp, #32]
        stp x2, x3, [sp, #48]
        stp x4, x5, [sp, #64]
        stp x6, x7, [sp, #80]
        stp q0, q1, [sp, #96]
        stp q2, q3, [sp, #128]
        stp q4, q5, [sp, #160]
        stp q6, q7, [sp, #192]
        bl pe_current_teb
        mov x18, x0
        ldp x0, x1, [sp, #32]
        ldp x2, x3, [sp, #48]
        ldp x4, x5, [sp, #64]
        ldp x6, x7, [sp, #80]
        ldp q0, q1, [sp, #96]
        ldp q2, q3, [sp, #128]
        ldp q4, q5, [sp, #160]
        ldp q6, q7, [sp, #192]
        ldr x16, [sp, #24]
        blr x16
        ldr x18, [sp, #16]
        ldp x29, x30, [sp]
        add sp, sp, #224
        ret
        .size pe_export_enter, . - pe_export_enter

// Reached from an import's stub with the stand-in in x16: the stand-in runs as Linux code, which
// may overwrite x18, and the image gets its x18 back. Every stand-in called this way takes its
// arguments in registers (none of the imports has more than eight).
        .globl pe_call_out
        .type pe_call_out, %function
pe_call_out:
        stp x18, x30, [sp, #-16]!
        blr x16
        ldp x18, x30, [sp], #16
        ret
        .size pe_call_out, . - pe_call_out

        .section .note.GNU-stack, "", %progbits
