// The native kernel differential tests' cases, written by the native kernel_tests in the native
// modules' flush mode (RATEBOUND_KERNEL_CASES), through the WebAssembly build's kernel (SIMD128)
// and its reference loop: every output and state bit for bit the native reference loop's.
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

for (const [name, useReference] of [['the SIMD128 kernel', 0], ['the reference loop', 1]]) {
  test(`${name} gives the native reference loop's bits on every case`, async () => {
    const m = await casesModule();
    const at = copyIn(m, cases);
    const differences = m.ratebound_check_kernel_cases(at, cases.byteLength / 4, useReference);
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
