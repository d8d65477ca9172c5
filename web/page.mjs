// The try-it page: the controls, the audio graph (a looping source, the plug-in's
// AudioWorkletNode, the speakers) and the oscilloscope. The plug-in's texts come from a second
// instance of the module here on the main thread, which never processes audio.
import { WclapModule, fetchWclap } from './wclap-host.mjs';

const MONO = 'example.kelvaris.ratebound';
const STEREO = 'example.kelvaris.ratebound.stereo';
const SLIDER_STEPS = 1000;
const $ = (id) => document.getElementById(id);

// The README demo's square: 20 Hz, amplitude 0.5, starting high. One second loops seamlessly.
export function makeSignal(kind, rate, seconds = 1) {
  const n = Math.round(rate * seconds);
  const x = new Float32Array(n);
  let s = 12345;
  for (let i = 0; i < n; ++i) {
    if (kind === 'square') x[i] = Math.floor(i * 40 / rate) % 2 ? -0.5 : 0.5;
    else if (kind === 'sine') x[i] = 0.5 * Math.sin(2 * Math.PI * 220 * i / rate);
    else {
      s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0;
      x[i] = 0.5 * (s / 2 ** 31 - 1);
    }
  }
  return x;
}

const state = {
  compiled: null, texts: null, normalized: 0.5, plugin: MONO, dry: false,
  context: null, node: null, source: null, fileBuffer: null, playing: false,
  scope: { input: null, output: null, rate: 48000 },
};

function status(text) {
  $('status').textContent = text;
}

// The rate, on the plug-in's 0..1 scale, everywhere: slider, text, the running node.
function setNormalized(n, { fromSlider = false } = {}) {
  state.normalized = Math.min(1, Math.max(0, n));
  if (!fromSlider) $('rate-slider').value = String(Math.round(state.normalized * SLIDER_STEPS));
  const text = state.texts.valueToText(state.normalized);
  $('rate-text').value = text;
  $('rate-slider').setAttribute('aria-valuetext', `${text} units per second`);
  state.node?.port.postMessage({ type: 'value', normalized: state.normalized });
}

function takeText() {
  const v = state.texts.textToValue($('rate-text').value);
  if (v === null) {
    status(`"${$('rate-text').value}" is not a rate: give a number from 1 to 10000.`);
    setNormalized(state.normalized);
    return;
  }
  setNormalized(v);
  status(`Max rate ${$('rate-text').value} units per second.`);
}

function signalBuffer(context) {
  const kind = $('signal').value;
  if (kind === 'file') return state.fileBuffer;
  const x = makeSignal(kind, context.sampleRate);
  const buffer = context.createBuffer(1, x.length, context.sampleRate);
  buffer.copyToChannel(x, 0);
  return buffer;
}

async function rateboundNode(context, options = {}) {
  await context.audioWorklet.addModule('processor.mjs');
  return new AudioWorkletNode(context, 'ratebound', {
    numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
    channelCount: 2, channelCountMode: 'explicit', channelInterpretation: 'speakers',
    processorOptions: { module: state.compiled, plugin: state.plugin, normalized: state.normalized,
      dry: state.dry, ...options },
  });
}

function startSource() {
  const buffer = signalBuffer(state.context);
  if (!buffer) {
    status('Choose an audio file first.');
    return false;
  }
  state.source?.stop();
  state.source = new AudioBufferSourceNode(state.context, { buffer, loop: true });
  state.source.connect(state.node);
  state.source.start();
  return true;
}

async function play() {
  if (!state.context) {
    state.context = new AudioContext();
    state.node = await rateboundNode(state.context);
    state.node.port.onmessage = ({ data }) => {
      if (data.type !== 'scope') return;
      state.scope = { ...data, rate: state.context.sampleRate };
      ++window.ratebound.scopeMessages;
    };
    state.node.connect(state.context.destination);
  }
  await state.context.resume();
  if (!startSource()) return;
  state.playing = true;
  $('play').textContent = 'Stop';
  $('play').setAttribute('aria-pressed', 'true');
  status(`Playing through the ${state.plugin === MONO ? 'mono' : 'stereo'} plug-in.`);
}

async function stop() {
  state.source?.stop();
  state.source = null;
  await state.context?.suspend();
  state.playing = false;
  $('play').textContent = 'Play';
  $('play').setAttribute('aria-pressed', 'false');
  status('Stopped.');
}

// Input and output over each other, as the demo's plot draws them: the window starts where the
// input rises through zero, so that a periodic signal stands still.
export function drawScope(input, output, rate) {
  const canvas = $('scope');
  const g = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height;
  g.fillStyle = '#ffffff';
  g.fillRect(0, 0, w, h);
  g.strokeStyle = '#e3e6eb';
  g.lineWidth = 1;
  for (let k = 1; k < 8; ++k) {
    g.beginPath(); g.moveTo(0, (k * h) / 8); g.lineTo(w, (k * h) / 8); g.stroke();
  }
  g.strokeStyle = '#a0a6b0';
  g.beginPath(); g.moveTo(0, h / 2); g.lineTo(w, h / 2); g.stroke();
  if (!input) return;
  const windowFrames = Math.min(Math.round(rate * 0.05), input.length);
  let start = 0;
  for (let i = 1; i + windowFrames <= input.length; ++i) {
    if (input[i - 1] <= 0 && input[i] > 0) { start = i; break; }
  }
  if (start + windowFrames > input.length) start = 0;
  const y = (v) => h / 2 - (Math.max(-1.2, Math.min(1.2, v)) * h) / 2.6;
  const trace = (x, colour, width) => {
    g.strokeStyle = colour;
    g.lineWidth = width;
    g.beginPath();
    for (let i = 0; i < windowFrames; ++i) {
      const px = (i * w) / (windowFrames - 1);
      if (i === 0) g.moveTo(px, y(x[start + i])); else g.lineTo(px, y(x[start + i]));
    }
    g.stroke();
  };
  trace(input, '#4472c4', 2);
  trace(output, '#e07020', 3);
}

function animate() {
  drawScope(state.scope.input, state.scope.output, state.scope.rate);
  requestAnimationFrame(animate);
}

// For the tests, and for anyone at the console: `seconds` of the chosen signal at `rateText`
// through the plug-in in an OfflineAudioContext, with the page's own host and processor. Returns
// each output channel's float bits in base64, and draws the first period on the scope.
async function renderOffline({ rateText = '100', seconds = 1, sampleRate = 48000, signal = 'square',
  plugin = MONO } = {}) {
  const normalized = state.texts.textToValue(rateText);
  if (normalized === null) throw new Error(`not a rate: ${rateText}`);
  const frames = Math.round(seconds * sampleRate);
  const context = new OfflineAudioContext(2, frames, sampleRate);
  const node = await rateboundNode(context, { plugin, normalized, dry: false, scope: false });
  const x = makeSignal(signal, sampleRate, seconds);
  const buffer = context.createBuffer(1, frames, sampleRate);
  buffer.copyToChannel(x, 0);
  const source = new AudioBufferSourceNode(context, { buffer });
  source.connect(node);
  node.connect(context.destination);
  source.start(0);
  const rendered = await context.startRendering();
  const channels = [0, 1].map((c) => rendered.getChannelData(c));
  state.scope = { input: x, output: channels[0], rate: sampleRate };
  drawScope(x, channels[0], sampleRate);
  const base64 = (f) => {
    const b = new Uint8Array(f.buffer, f.byteOffset, f.byteLength);
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(s);
  };
  return { normalized, channels: channels.map(base64) };
}

async function main() {
  drawScope(null, null, 48000);
  state.compiled = await fetchWclap(new URL('ratebound.wclap/', document.baseURI));
  const m = await WclapModule.instantiate(state.compiled);
  m.init('ratebound.wclap');
  state.texts = m.createPlugin(MONO, { maxFrames: 1, channels: 1 });
  setNormalized(state.texts.textToValue('100'));

  $('rate-slider').addEventListener('input', (e) => setNormalized(Number(e.target.value) / SLIDER_STEPS, { fromSlider: true }));
  $('rate-text').addEventListener('change', takeText);
  $('rate-text').addEventListener('keydown', (e) => { if (e.key === 'Enter') takeText(); });
  $('play').addEventListener('click', () => (state.playing ? stop() : play()).catch((e) => status(String(e))));
  $('signal').addEventListener('change', () => {
    $('file').disabled = $('signal').value !== 'file';
    if (state.playing) startSource();
  });
  $('file').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    try {
      const context = state.context ?? new OfflineAudioContext(1, 1, 48000);
      state.fileBuffer = await context.decodeAudioData(await file.arrayBuffer());
      status(`Loaded ${file.name}.`);
      if (state.playing) startSource();
    } catch (err) {
      status(`Could not decode ${file.name}: ${err.message ?? err}`);
    }
  });
  for (const r of document.querySelectorAll('input[name=ab]')) {
    r.addEventListener('change', () => {
      state.dry = $('ab-dry').checked;
      state.node?.port.postMessage({ type: 'dry', on: state.dry });
    });
  }
  for (const r of document.querySelectorAll('input[name=layout]')) {
    r.addEventListener('change', () => {
      state.plugin = $('layout-stereo').checked ? STEREO : MONO;
      state.node?.port.postMessage({ type: 'plugin', id: state.plugin });
    });
  }
  requestAnimationFrame(animate);
  status('Ready. Press Play to start.');
}

window.ratebound = { ready: main(), renderOffline, scopeMessages: 0 };
window.ratebound.ready.catch((e) => status(`The plug-in did not load: ${e.message ?? e}`));
