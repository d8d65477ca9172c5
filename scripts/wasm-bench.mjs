// The WebAssembly build's limiter (the kernel ratebound.wclap runs) timed under Node on the
// benchmark's signals, set against the native benchmark's run of the shipped kernel on the path
// the native module chooses, at the same block size and layout. Prints a markdown table; judges
// nothing (scripts/stage-bench.sh runs it after a smoke run).
//
//   node scripts/wasm-bench.mjs WASM_BENCH_MODULE NATIVE_BENCH_JSON [MILLISECONDS_PER_SIGNAL]
import { readFileSync } from 'node:fs';

const [modulePath, nativePath, msArg = '200'] = process.argv.slice(2);
const ms = Number(msArg);
const BLOCK = 512;

const { instance } = await WebAssembly.instantiate(readFileSync(modulePath), {});
const e = instance.exports;
e.__wasm_call_ctors();
const text = (at) => {
  const b = new Uint8Array(e.memory.buffer, at);
  return Buffer.from(b.subarray(0, b.indexOf(0))).toString('latin1');
};

// Native items per second by benchmark name; the chosen path is the last kernel path that ran.
const native = new Map();
const paths = [];
for (const b of JSON.parse(readFileSync(nativePath, 'utf8')).benchmarks) {
  if (b.error_occurred || !b.items_per_second || (b.run_type ?? 'iteration') !== 'iteration') continue;
  native.set(b.run_name ?? b.name, b.items_per_second);
  const path = (b.run_name ?? b.name).match(/^kernel\/([^/]+)\//)?.[1];
  if (path && !['reference', 'peer', 'memcpy'].includes(path) && !paths.includes(path)) paths.push(path);
}
const nativePath_ = paths.at(-1);

const rows = [];
for (let i = 0; i < e.ratebound_bench_signal_count(); ++i) {
  const name = text(e.ratebound_bench_signal_name(i));
  e.ratebound_bench_run(i, BLOCK, 64); // warm-up, and the engine's optimizing tier
  let blocks = 0;
  const t0 = performance.now();
  let t = t0;
  for (let n = 16; t - t0 < ms; n *= 2) {
    e.ratebound_bench_run(i, BLOCK, n);
    blocks += n;
    t = performance.now();
  }
  const wasm = (blocks * BLOCK) / ((t - t0) / 1000);
  // The native run's names: kernel/<path>/<signal>/<block>/<channels>ch/<layout>; this is mono.
  const nativeOf = (p) => native.get(`kernel/${p}/${name}/${BLOCK}/1ch/separate`);
  const cells = [nativePath_, paths[0]].map(nativeOf)
    .flatMap((nat) => [nat ? (nat / 1e6).toFixed(1) : '-', nat ? (wasm / nat).toFixed(2) : '-']);
  const memcpy = nativeOf('memcpy');
  const overMemcpy = memcpy ? (memcpy / wasm).toFixed(2) : '-';
  rows.push(`| ${name} | ${(wasm / 1e6).toFixed(1)} | ${cells.join(' | ')} | ${overMemcpy} |`);
}
console.log(`\nWebAssembly module under Node ${process.version} (${text(e.ratebound_bench_path())}) against the native module (${nativePath_ ?? 'no run'}), blocks of ${BLOCK}, separate buffers:\n`);
console.log(`| signal | wasm Msamples/s | native ${nativePath_} | wasm / ${nativePath_} | native ${paths[0]} (baseline) | wasm / ${paths[0]} | wasm time ÷ native memcpy's |`);
console.log('|---|---|---|---|---|---|---|');
for (const r of rows) console.log(r);
