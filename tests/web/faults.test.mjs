// The tests above run on modules with one deliberate fault each (built by tests/web/CMakeLists.txt,
// one product line changed): each fault must fail the tests that are meant to catch it, while a
// test it does not touch still passes, so that it is the fault that fails them and not a module
// that does not load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { paths } from './paths.mjs';

const here = (f) => resolve(paths.root, 'tests/web', f);
const faults = env('RATEBOUND_WEB_FAULTS', 'build/wasm/faults');
function env(name, fallback) {
  return process.env[name] || resolve(paths.root, fallback);
}

const exactness = (kind) => `the ${kind} plug-in gives the native module's bits per channel, with value and modulation events inside blocks and at their edges`;
const exports = 'the module exports clap_entry, its memory, one growable table, malloc and free, and imports nothing';

// Each top-level test's name and whether it passed, of `file` run on the fault's modules.
function results(fault, file) {
  const childEnv = { ...process.env,
    RATEBOUND_WCLAP: join(faults, fault, 'ratebound.wclap'),
    RATEBOUND_KERNEL_CASES_MODULE: join(faults, fault, 'kernel_cases.wasm') };
  delete childEnv.NODE_TEST_CONTEXT; // the child reports in TAP, not to this runner
  const run = spawnSync(process.execPath, ['--test', '--test-reporter=tap', here(file)],
    { env: childEnv, encoding: 'utf8', maxBuffer: 1 << 26 });
  const seen = new Map();
  for (const m of run.stdout.matchAll(/^(not ok|ok) \d+ - (.*?)(?: # .*)?$/gm)) seen.set(m[2], m[1] === 'ok');
  return { status: run.status, seen };
}

const cases = [
  ['wrong_step', 'plugins.test.mjs', [exactness('mono'), exactness('stereo')], [exports]],
  ['shared_state', 'plugins.test.mjs',
    [exactness('stereo'), 'the stereo plug-in limits each channel as the mono plug-in limits it alone'],
    [exactness('mono'), exports]],
  ['unflushed', 'plugins.test.mjs', [exactness('mono'), exactness('stereo')], [exports]],
  ['unflushed', 'kernel.test.mjs',
    ["the SIMD128 kernel gives the native reference loop's bits on every case",
      "the reference loop gives the native reference loop's bits on every case",
      "the SIMD128 two-channel kernel gives the native reference loop's bits on every two-channel case",
      "the reference loop gives the native reference loop's bits on every two-channel case"],
    ['the kernel runs its SIMD128 path']],
  ['pair_shared_state', 'kernel.test.mjs',
    ["the SIMD128 two-channel kernel gives the native reference loop's bits on every two-channel case"],
    ["the SIMD128 kernel gives the native reference loop's bits on every case",
      "the reference loop gives the native reference loop's bits on every two-channel case"]],
];

for (const [fault, file, failing, passing] of cases) {
  test(`${fault}: caught by ${file}`, () => {
    const { status, seen } = results(fault, file);
    assert.notEqual(status, 0, 'the tests passed');
    for (const name of failing) assert.equal(seen.get(name), false, `did not fail: ${name}`);
    for (const name of passing) assert.equal(seen.get(name), true, `did not pass: ${name}`);
  });
}
