// For wasm-ld: a module whose objects never name __wasm_call_ctors is taken for a WASI command,
// and every export is wrapped in calls of the constructors and of the C library's destructors.
// The module has no constructors to run (tests/web/ checks), so none of that must happen: naming
// the function here, in a function nothing keeps, tells the linker the module sees to its
// constructors itself.
extern "C" void __wasm_call_ctors(void);

extern "C" void ratebound_wclap_ctors_named_for_the_linker(void) { __wasm_call_ctors(); }
