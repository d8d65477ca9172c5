// The native kernel differential tests' cases, written by the native kernel_tests in the native
// modules' flush mode (RATEBOUND_KERNEL_CASES), through the WebAssembly build's kernel (SIMD128)
// and its reference loop: every output and state bit for bit the native reference loop's, one
// channel at a time and two through the two-channel entry (side by side in the lanes where the
// blocks are long and the buffers apart).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { paths } from './paths.mjs';

async function casesModule() {
  const { instance } = await WebAssembly.instantiate(await readFile(paths.kernelCasesModule));
  return instance.exports;
}

function copyIn(m, bytes) {
  const at = m.malloc(bytes.byteLength);
  new Uint8Array(m.memory.buffer, at, bytes.byteLength).set(bytes);
  return at;
}

const cases = await readFile(paths.kernelCases);

// The file's counts of one- and two-channel cases.
const counts = new Uint32Array(cases.buffer, cases.byteOffset, 3).subarray(1);

const runs = [
  ['the SIMD128 kernel', 0, 1, 'every case'],
  ['the reference loop', 1, 1, 'every case'],
  ['the SIMD128 two-channel kernel', 0, 2, 'every two-channel case'],
  ['the reference loop', 1, 2, 'every two-channel case'],
];
for (const [name, useReference, channels, which] of runs) {
  test(`${name} gives the native reference loop's bits on ${which}`, async () => {
    assert.ok(counts[channels - 1] > 0, `the file has no cases for ${which}`);
    const m = await casesModule();
    const at = copyIn(m, cases);
    const differences = m.ratebound_check_kernel_cases(at, cases.byteLength / 4, useReference,
      channels);
    assert.notEqual(differences, 0xffffffff, 'not a file of kernel cases');
    assert.equal(differences, 0,
      `case ${m.ratebound_failed_case()}, sample ${m.ratebound_failed_at()} (negative: a state)`);
  });
}

test('the kernel runs its SIMD128 path', async () => {
  const m = await casesModule();
  const p = m.ratebound_kernel_path();
  const bytes = new Uint8Array(m.memory.buffer, p, 16);
  assert.equal(new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0))), 'simd128');
});
