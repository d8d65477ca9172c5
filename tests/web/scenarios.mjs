// Scenarios run twice: through the native ratebound.clap by the native runner (clap_scenarios,
// tests/web/clap_scenarios.cpp) and through ratebound.wclap by our JS host (web/wclap-host.mjs),
// with the same commands, inputs and answers, so that the tests compare the two bit for bit.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { WclapModule } from '../../web/wclap-host.mjs';
import { paths } from './paths.mjs';

export const MONO = 'example.kelvaris.ratebound';
export const STEREO = 'example.kelvaris.ratebound.stereo';

// A small, seeded generator (xorshift32), so that every run draws the same inputs.
export function random(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s;
  };
}

const bitsView = new DataView(new ArrayBuffer(4));
export const fromBits = (u) => (bitsView.setUint32(0, u >>> 0, true), bitsView.getFloat32(0, true));
export const bitsOf = (f) => (bitsView.setFloat32(0, f, true), bitsView.getUint32(0, true));

// Signals of n samples at 48 kHz.
export const signals = {
  // The README demo's square: 20 Hz, amplitude 0.5.
  square: (n, rate = 48000) => Float32Array.from({ length: n }, (_, i) => (Math.floor(i * 40 / rate) % 2 ? -0.5 : 0.5)),
  sine: (n) => Float32Array.from({ length: n }, (_, i) => 0.8 * Math.sin(2 * Math.PI * 440 * i / 48000)),
  noise: (n, seed = 7) => {
    const r = random(seed);
    return Float32Array.from({ length: n }, () => r() / 2 ** 31 - 1);
  },
  // Quiet audio with runs of denormals, both zeros, infinities and NaNs with payloads.
  specials: (n, seed = 11) => {
    const r = random(seed);
    const x = signals.sine(n).map((v) => v * 0.01);
    for (let i = 0; i < n; ++i) {
      if (r() % 4) continue;
      const special = [0x00000123, 0x80000123, 0x007fffff, 0x80000001, 0, 0x80000000, 0x7f800000,
        0xff800000, 0x7fc00001 | (r() & 0x3fffff), 0xff800001 | (r() & 0x3fffff), r()][r() % 11];
      for (let k = r() % 5; k >= 0 && i < n; --k) x[i++] = fromBits(special);
    }
    return x;
  },
};

// A scenario: command lines (as clap_scenarios reads them) and one input per channel.
export class Scenario {
  constructor(plugin, channels) {
    this.lines = [`plugin ${plugin}`];
    this.channels = channels;
    this.inputs = Array.from({ length: channels }, () => []);
  }
  command(line) {
    this.lines.push(line);
    return this;
  }
  // One block; `perChannel` one Float32Array per channel; events [kind 'v'|'m', time, value].
  block(perChannel, events = []) {
    perChannel.forEach((x, c) => this.inputs[c].push(x));
    this.lines.push(['block', perChannel[0].length, ...events.flat()].join(' '));
    return this;
  }
  inputBytes() {
    const all = this.inputs.map((blocks) => blocks.flatMap((b) => Array.from(b)));
    return Float32Array.from(all.flat());
  }
  get total() {
    return this.inputs[0].reduce((n, b) => n + b.length, 0);
  }
}

// The answers and the outputs (one Float32Array per channel) of the native module.
export function runNative(scenario) {
  const dir = mkdtempSync(join(tmpdir(), 'ratebound-web-'));
  try {
    const [s, i, o] = ['scenario.txt', 'in.f32', 'out.f32'].map((f) => join(dir, f));
    writeFileSync(s, scenario.lines.join('\n') + '\n');
    writeFileSync(i, new Uint8Array(scenario.inputBytes().buffer));
    const run = spawnSync(paths.nativeRunner, [s, i, o], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`clap_scenarios: ${run.error ?? run.stderr}`);
    return { answers: run.stdout.trim().split('\n'), outputs: split(readFileSync(o), scenario) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function split(buffer, scenario) {
  const all = new Float32Array(buffer.buffer, buffer.byteOffset, buffer.byteLength / 4);
  const n = scenario.total;
  return Array.from({ length: scenario.channels }, (_, c) => all.slice(c * n, (c + 1) * n));
}

const hexOfDouble = (v) => {
  const d = new DataView(new ArrayBuffer(8));
  d.setFloat64(0, v, true);
  return d.getBigUint64(0, true).toString(16).padStart(16, '0');
};
const hexBytes = (b) => (b && b.length ? Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('') : '-');
const bytesOfHex = (h) => Uint8Array.from(h.match(/../g) ?? [], (x) => parseInt(x, 16));

export async function loadModule(folder = paths.wclap) {
  const m = await WclapModule.instantiate(await readFile(join(folder, 'module.wasm')));
  m.init(folder);
  return m;
}

// The same scenario through the WebAssembly module and the JS host.
export async function runWasm(scenario, folder = paths.wclap) {
  const m = await loadModule(folder);
  const answers = [];
  const outputs = Array.from({ length: scenario.channels }, () => new Float32Array(scenario.total));
  let plugin = null, at = 0, block = 0;
  for (const line of scenario.lines) {
    const [command, ...words] = line.split(' ');
    switch (command) {
      case 'plugin':
        plugin = m.createPlugin(words[0], { maxFrames: 8192 });
        answers.push(`channels ${plugin.channels}`);
        break;
      case 'activate':
        plugin.activate(Number(words[0]), 1, Number(words[1]));
        answers.push('activate 1');
        break;
      case 'deactivate':
        plugin.deactivate();
        break;
      case 'value':
        plugin.setValue(Number(words[0]));
        break;
      case 'block': {
        for (let i = 1; i + 2 < words.length; i += 3) {
          plugin.queue(Number(words[i + 1]), Number(words[i + 2]), words[i] === 'v' ? 5 : 6);
        }
        const inputs = scenario.inputs.map((blocks) => blocks[block]);
        const out = plugin.run(inputs);
        out.forEach((o, c) => outputs[c].set(o, at));
        answers.push(`status ${plugin.status}`);
        at += inputs[0].length;
        ++block;
        break;
      }
      case 'getvalue':
        answers.push(`value ${hexOfDouble(plugin.value())}`);
        break;
      case 'save':
        answers.push(`state ${hexBytes(plugin.save())}`);
        break;
      case 'load':
        answers.push(`load ${plugin.load(bytesOfHex(words[0])) ? 1 : 0}`);
        break;
      case 'text': {
        const t = plugin.valueToText(Number(words[0]));
        answers.push(`text ${t ?? '-'}`);
        break;
      }
      case 'parse': {
        const v = plugin.textToValue(words.join(' '));
        answers.push(`parse ${v === null ? '-' : hexOfDouble(v)}`);
        break;
      }
      default:
        throw new Error(`unknown command ${command}`);
    }
  }
  plugin.destroy();
  m.deinit();
  return { answers, outputs };
}

// The first sample of each channel where the two differ in their bits, or -1.
export function firstDifferences(a, b) {
  return a.map((x, c) => {
    const ua = new Uint32Array(x.buffer, x.byteOffset, x.length);
    const ub = new Uint32Array(b[c].buffer, b[c].byteOffset, b[c].length);
    if (ua.length !== ub.length) return 0;
    for (let i = 0; i < ua.length; ++i) if (ua[i] !== ub[i]) return i;
    return -1;
  });
}
