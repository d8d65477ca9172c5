// ratebound.wclap through our JS host against the native ratebound.clap through the native
// runner: both plug-ins' outputs per channel, their answers, states and texts, bit for bit; and
// what the module exports and imports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { MONO, STEREO, Scenario, signals, runNative, runWasm, firstDifferences, loadModule }
  from './scenarios.mjs';
import { paths } from './paths.mjs';

async function sameAsNative(scenario) {
  const native = runNative(scenario);
  const wasm = await runWasm(scenario);
  assert.deepEqual(wasm.answers, native.answers);
  const differ = firstDifferences(wasm.outputs, native.outputs);
  differ.forEach((at, c) => assert.equal(at, -1,
    `channel ${c} differs first at sample ${at}: ${wasm.outputs[c][at]} against ${native.outputs[c][at]}`));
  return native;
}

// Blocks of many lengths (1 up to the largest), with value and modulation events inside them and
// at their edges: at 0, at the last sample, and past the end (which counts as the end).
function eventScenario(plugin, channels, signalOf) {
  const s = new Scenario(plugin, channels).command('value 0.3').command('activate 48000 8192');
  const lengths = [1, 7, 128, 333, 4096, 8192, 64, 2];
  let at = 0;
  lengths.forEach((n, k) => {
    const perChannel = Array.from({ length: channels }, (_, c) => signalOf(c).subarray(at, at + n));
    const events = [
      ['v', 0, (0.1 * k) % 1],
      ['m', Math.floor(n / 3), 0.05 * (k - 3)],
      ['v', Math.floor(n / 2), (0.17 * k + 0.05) % 1],
      ['m', n - 1, -0.1],
      ['v', n, 0.9 - 0.1 * k],
    ];
    s.block(perChannel, k % 4 === 3 ? [] : events);
    at += n;
  });
  return s.command('getvalue').command('save');
}

const total = 1 + 7 + 128 + 333 + 4096 + 8192 + 64 + 2;
const inputs = {
  square: signals.square(total),
  sine: signals.sine(total),
  noise: signals.noise(total),
  specials: signals.specials(total),
};

for (const [name, plugin, channels] of [['mono', MONO, 1], ['stereo', STEREO, 2]]) {
  test(`the ${name} plug-in gives the native module's bits per channel, with value and modulation events inside blocks and at their edges`, async () => {
    // In stereo each channel has a signal of its own: no channel may see the other's.
    const kinds = [['square', 'noise'], ['sine', 'specials'], ['specials', 'square'], ['noise', 'sine']];
    for (const pair of kinds) {
      await sameAsNative(eventScenario(plugin, channels, (c) => inputs[pair[c]]));
    }
  });
}

test('the stereo plug-in limits each channel as the mono plug-in limits it alone', async () => {
  const run = async (plugin, channels, x) => (await runWasm(
    new Scenario(plugin, channels).command('value 0.25').command('activate 44100 4096').block(x))).outputs;
  const [left, right] = [inputs.square.subarray(0, 4096), inputs.noise.subarray(0, 4096)];
  const stereo = await run(STEREO, 2, [left, right]);
  const alone = [(await run(MONO, 1, [left]))[0], (await run(MONO, 1, [right]))[0]];
  assert.deepEqual(firstDifferences(stereo, alone), [-1, -1]);
});

test('the state saves as the native module saves it, and loads from bytes the native module saved', async () => {
  const block = [inputs.square.subarray(0, 2000)];
  const saved = runNative(new Scenario(MONO, 1).command('value 0.612').command('save'))
    .answers.at(-1).split(' ')[1];
  assert.match(saved, /^[0-9a-f]{8}$/);
  for (const state of [saved, '0000c842', '00', 'ffffffff', '0000807f00']) {
    await sameAsNative(new Scenario(MONO, 1).command(`load ${state}`).command('getvalue')
      .command('activate 48000 4096').block(block).command('save'));
    await sameAsNative(new Scenario(STEREO, 2).command('activate 96000 4096').block([block[0], block[0]])
      .command('deactivate').command(`load ${state}`).command('getvalue').command('activate 96000 4096')
      .block([block[0], block[0]]).command('save'));
  }
});

test("the texts and the values of texts are the native module's", async () => {
  const s = new Scenario(MONO, 1);
  for (const v of [0, 1, 0.5, 0.25, 1e-9, 0.999999, 0.123456789, -1, 2, NaN, 0.3]) s.command(`text ${v}`);
  for (const t of ['1', '10000', '100', '100.00', ' 250.5', '250.5 ', '1e3', '0.5', '20000', 'abc', '',
    '1,5', '+7', '-3', 'nan', 'inf', '99.999', '12 units', '3.']) {
    s.command(`parse ${t}`);
  }
  await sameAsNative(s);
});

test('the module exports clap_entry, its memory, one growable table, malloc and free, and imports nothing', async () => {
  const bytes = await readFile(join(paths.wclap, 'module.wasm'));
  const module = await WebAssembly.compile(bytes);
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  const exports = WebAssembly.Module.exports(module).map((e) => `${e.kind} ${e.name}`).sort();
  assert.deepEqual(exports, ['function free', 'function malloc', 'global clap_entry', 'memory memory',
    'table __indirect_function_table']);
  const { exports: e } = await WebAssembly.instantiate(module, {});
  assert.equal(typeof e.clap_entry.value, 'number', 'a wasm32 module: clap_entry holds an i32');
  const before = e.__indirect_function_table.length;
  assert.equal(e.__indirect_function_table.grow(3), before);
  const validate = spawnSync('wasm-validate', [join(paths.wclap, 'module.wasm')], { encoding: 'utf8' });
  assert.equal(validate.status, 0, validate.stderr);
});

test('the module has no static constructors', () => {
  // The probe is the module's objects linked with __wasm_call_ctors kept: its body is only `end`.
  const dump = spawnSync('wasm-objdump', ['-d', paths.ctorsProbe], { encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(dump.status, 0, dump.stderr);
  const body = dump.stdout.split(/\n(?=[0-9a-f]+ func\[)/).find((f) => f.includes('<__wasm_call_ctors>:'));
  assert.ok(body, 'no __wasm_call_ctors in the probe');
  assert.deepEqual(body.trim().split('\n').slice(1).map((l) => l.split('|')[1]?.trim()), ['end']);
});

test('the factory lists the mono and the stereo plug-in', async () => {
  const m = await loadModule();
  const list = m.descriptors();
  assert.deepEqual(list.map((d) => d.id), [MONO, STEREO]);
  assert.ok(list[0].features.includes('mono') && list[1].features.includes('stereo'));
  for (const d of list) {
    const p = m.createPlugin(d.id);
    assert.equal(p.channels, d.id === MONO ? 1 : 2);
    assert.equal(p.paramInfo(0).name, 'Max rate');
    p.destroy();
  }
  m.deinit();
});
