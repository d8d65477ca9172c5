// A small host for WCLAP modules: CLAP plug-ins compiled to WebAssembly (wasm32). It instantiates
// a module that imports nothing, places every record it hands the plug-in (host record, strings,
// event lists, audio buffers, streams) in the module's own memory with the module's malloc, and
// adds its callbacks to the module's function table. Plain ES module, no dependencies: the page's
// AudioWorkletProcessor and the Node tests use it alike, so it touches nothing of the DOM, and
// neither fetch nor TextEncoder (an AudioWorklet's scope has neither).
//
// Layouts are wasm32's: pointers and function pointers are i32 (a function pointer is an index
// into the table), int64 and double are aligned to 8, i64 arguments arrive as BigInt.

const CLAP_VERSION = [1, 2, 2];
const PLUGIN_FACTORY_ID = 'clap.plugin-factory';
const EXT_PARAMS = 'clap.params';
const EXT_STATE = 'clap.state';
const EXT_AUDIO_PORTS = 'clap.audio-ports';
const CORE_EVENT_SPACE = 0;
export const EVENT_PARAM_VALUE = 5;
export const EVENT_PARAM_MOD = 6;
const PARAM_EVENT_SIZE = 48; // clap_event_param_value_t and clap_event_param_mod_t
const AUDIO_BUFFER_SIZE = 24;
const PROCESS_SIZE = 40;

// UTF-8 both ways, by hand: no TextEncoder in an AudioWorklet.
export function utf8Encode(text) {
  const out = [];
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if (c < 0x80) out.push(c);
    else if (c < 0x800) out.push(0xc0 | (c >> 6), 0x80 | (c & 63));
    else if (c < 0x10000) out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    else out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
  }
  return Uint8Array.from(out);
}

export function utf8Decode(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length;) {
    const b = bytes[i++];
    let c = b;
    if (b >= 0xf0) c = ((b & 7) << 18) | ((bytes[i++] & 63) << 12) | ((bytes[i++] & 63) << 6) | (bytes[i++] & 63);
    else if (b >= 0xe0) c = ((b & 15) << 12) | ((bytes[i++] & 63) << 6) | (bytes[i++] & 63);
    else if (b >= 0xc0) c = ((b & 31) << 6) | (bytes[i++] & 63);
    s += String.fromCodePoint(c);
  }
  return s;
}

// A wasm module of one imported function, re-exported: the export is a WebAssembly function of
// exactly `params` -> `results`, which a table takes (a plain JS function it does not, and
// WebAssembly.Function is not everywhere). Types: 'i32', 'i64', 'f32', 'f64'.
const VALTYPE = { i32: 0x7f, i64: 0x7e, f32: 0x7d, f64: 0x7c };

function section(id, body) {
  return [id, ...uleb(body.length), ...body];
}

function uleb(n) {
  const out = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return out;
}

export function wasmFunction(fn, params, results) {
  const type = [0x60, ...uleb(params.length), ...params.map((t) => VALTYPE[t]),
    ...uleb(results.length), ...results.map((t) => VALTYPE[t])];
  const bytes = Uint8Array.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [1, ...type]),
    ...section(2, [1, 1, 0x6d, 1, 0x66, 0x00, 0x00]), // import "m" "f": function of type 0
    ...section(7, [1, 1, 0x66, 0x00, 0x00]), // export "f": function 0
  ]);
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), { m: { f: fn } });
  return instance.exports.f;
}

// One loaded module: its exports, and what every record placed in its memory needs.
export class WclapModule {
  // `module`: a WebAssembly.Module, or the bytes of module.wasm.
  static async instantiate(module) {
    const compiled = module instanceof WebAssembly.Module ? module : await WebAssembly.compile(module);
    const instance = await WebAssembly.instantiate(compiled, {});
    return new WclapModule(instance);
  }

  constructor(instance) {
    const e = instance.exports;
    this.exports = e;
    this.memory = e.memory;
    const tables = Object.values(e).filter((v) => v instanceof WebAssembly.Table);
    if (tables.length !== 1) throw new Error(`the module exports ${tables.length} function tables, not one`);
    this.table = tables[0];
    if (!(e.clap_entry instanceof WebAssembly.Global) || typeof e.clap_entry.value !== 'number') {
      throw new Error('no wasm32 clap_entry');
    }
    if (typeof e.malloc !== 'function') throw new Error('the module exports no malloc');
    this.entryAddress = e.clap_entry.value;
    this.callbacks = []; // table slots the host added, kept alive with the module
  }

  get view() {
    return new DataView(this.memory.buffer);
  }
  get bytes() {
    return new Uint8Array(this.memory.buffer);
  }

  malloc(size) {
    const at = this.exports.malloc(size);
    if (!at) throw new Error(`the module's malloc refused ${size} bytes`);
    return at;
  }
  free(at) {
    if (at && this.exports.free) this.exports.free(at);
  }

  // Zeroed memory, aligned to 8 (malloc's alignment is 16 in wasi-libc).
  calloc(size) {
    const at = this.malloc(size);
    this.bytes.fill(0, at, at + size);
    return at;
  }

  string(text) {
    const b = utf8Encode(text);
    const at = this.malloc(b.length + 1);
    this.bytes.set(b, at);
    this.bytes[at + b.length] = 0;
    return at;
  }

  readString(at, max = 1 << 16) {
    if (!at) return null;
    const b = this.bytes;
    let end = at;
    while (end < at + max && b[end] !== 0) ++end;
    return utf8Decode(b.subarray(at, end));
  }

  // The module's function at table index `pointer`.
  fn(pointer) {
    const f = pointer ? this.table.get(pointer) : null;
    if (!f) throw new Error(`null or unknown function pointer ${pointer}`);
    return f;
  }

  // Adds `fn` to the table with that signature; returns its index, the function pointer.
  addCallback(fn, params, results = []) {
    const index = this.table.grow(1);
    this.table.set(index, wasmFunction(fn, params, results));
    this.callbacks.push(index);
    return index;
  }

  // clap_entry: version, then init, deinit, get_factory.
  init(path = '') {
    const v = this.view;
    const major = v.getUint32(this.entryAddress, true);
    if (major < 1) throw new Error(`CLAP version ${major} cannot be used`);
    const p = this.string(path);
    const ok = this.fn(v.getUint32(this.entryAddress + 12, true))(p);
    this.free(p);
    if (!ok) throw new Error("the module's init failed");
    const id = this.string(PLUGIN_FACTORY_ID);
    this.factory = this.fn(v.getUint32(this.entryAddress + 20, true))(id);
    this.free(id);
    if (!this.factory) throw new Error('the module offers no plug-in factory');
  }

  deinit() {
    this.fn(this.view.getUint32(this.entryAddress + 16, true))();
  }

  // The factory's descriptors: id, name, vendor, version, description, features.
  descriptors() {
    const v = this.view;
    const count = this.fn(v.getUint32(this.factory, true))(this.factory);
    const list = [];
    for (let i = 0; i < count; ++i) {
      const d = this.fn(this.view.getUint32(this.factory + 4, true))(this.factory, i);
      const s = (off) => this.readString(this.view.getUint32(d + off, true));
      const features = [];
      for (let f = this.view.getUint32(d + 44, true); f && this.view.getUint32(f, true); f += 4) {
        features.push(this.readString(this.view.getUint32(f, true)));
      }
      list.push({ id: s(12), name: s(16), vendor: s(20), url: s(24), version: s(36),
        description: s(40), features });
    }
    return list;
  }

  createPlugin(id, { maxFrames = 4096, channels = 2 } = {}) {
    return new WclapPlugin(this, id, maxFrames, channels);
  }
}

// One plug-in instance with its host record, its event lists, its buffers and its streams.
export class WclapPlugin {
  constructor(m, id, maxFrames, maxChannels) {
    this.m = m;
    this.maxFrames = maxFrames;
    this.maxChannels = maxChannels;
    this.requests = { restart: 0, process: 0, callback: 0, rescan: 0, flush: 0 };
    this.pendingEvents = [];
    this.streamBytes = null;
    this.streamAt = 0;
    this.buildHost();
    this.buildLists();
    this.buildAudio();

    const idPtr = m.string(id);
    this.plugin = m.fn(m.view.getUint32(m.factory + 8, true))(m.factory, this.host, idPtr);
    m.free(idPtr);
    if (!this.plugin) throw new Error(`the factory made no plug-in ${id}`);
    if (!this.call(8)) throw new Error(`${id}: init failed`);
    this.params = this.extension(EXT_PARAMS);
    this.state = this.extension(EXT_STATE);
    this.ports = this.extension(EXT_AUDIO_PORTS);
    this.channels = this.portChannels();
    if (this.channels > maxChannels) throw new Error(`${id} has ${this.channels} channels`);
    this.paramId = this.paramInfo(0).id;
  }

  // The plug-in's function at byte `offset` of clap_plugin, called with the plug-in first.
  call(offset, ...args) {
    return this.m.fn(this.m.view.getUint32(this.plugin + offset, true))(this.plugin, ...args);
  }

  extension(name) {
    const p = this.m.string(name);
    const table = this.call(40, p);
    this.m.free(p);
    return table;
  }

  // clap_host: version, host_data, name, vendor, url, version, get_extension, request_restart,
  // request_process, request_callback; and clap_host_params (rescan, clear, request_flush).
  buildHost() {
    const m = this.m;
    const hostParams = m.calloc(12);
    const cb = (fn, params, results) => m.addCallback(fn, params, results);
    const v0 = m.view;
    v0.setUint32(hostParams, cb(() => { ++this.requests.rescan; }, ['i32', 'i32']), true);
    v0.setUint32(hostParams + 4, cb(() => {}, ['i32', 'i32', 'i32']), true);
    v0.setUint32(hostParams + 8, cb(() => { ++this.requests.flush; }, ['i32']), true);
    this.hostParams = hostParams;
    const extParams = m.string(EXT_PARAMS);
    const host = m.calloc(48);
    const strings = [m.string('ratebound web host'), m.string('ratebound'), m.string(''), m.string('1')];
    const v = m.view;
    CLAP_VERSION.forEach((n, i) => v.setUint32(host + 4 * i, n, true));
    strings.forEach((s, i) => v.setUint32(host + 16 + 4 * i, s, true));
    v.setUint32(host + 32, cb((_, idPtr) => (m.readString(idPtr) === EXT_PARAMS ? hostParams : 0),
      ['i32', 'i32'], ['i32']), true);
    v.setUint32(host + 36, cb(() => { ++this.requests.restart; }, ['i32']), true);
    v.setUint32(host + 40, cb(() => { ++this.requests.process; }, ['i32']), true);
    v.setUint32(host + 44, cb(() => { ++this.requests.callback; }, ['i32']), true);
    this.host = host;
    this.hostStrings = [...strings, extParams];
  }

  // One input event list (its events are those of the current call, each in module memory), an
  // output list that takes nothing, and both streams.
  buildLists() {
    const m = this.m;
    this.eventPtrs = [];
    const inEvents = m.calloc(12);
    const outEvents = m.calloc(8);
    const ostream = m.calloc(8);
    const istream = m.calloc(8);
    const v = m.view;
    v.setUint32(inEvents + 4, m.addCallback(() => this.eventPtrs.length, ['i32'], ['i32']), true);
    v.setUint32(inEvents + 8, m.addCallback((_, i) => this.eventPtrs[i] ?? 0, ['i32', 'i32'], ['i32']), true);
    v.setUint32(outEvents + 4, m.addCallback(() => 0, ['i32', 'i32'], ['i32']), true);
    v.setUint32(ostream + 4, m.addCallback((_, buffer, size) => {
      const n = Number(size);
      this.streamBytes.push(...this.m.bytes.subarray(buffer, buffer + n));
      return BigInt(n);
    }, ['i32', 'i32', 'i64'], ['i64']), true);
    v.setUint32(istream + 4, m.addCallback((_, buffer, size) => {
      const n = Math.min(Number(size), this.streamBytes.length - this.streamAt);
      this.m.bytes.set(this.streamBytes.subarray(this.streamAt, this.streamAt + n), buffer);
      this.streamAt += n;
      return BigInt(n);
    }, ['i32', 'i32', 'i64'], ['i64']), true);
    Object.assign(this, { inEvents, outEvents, ostream, istream });
    // A pool of parameter events for one call, reused every call.
    this.eventPoolSize = 64;
    this.eventPool = m.calloc(PARAM_EVENT_SIZE * this.eventPoolSize);
  }

  // Per channel one input and one output buffer of maxFrames, one port each way, the process
  // record.
  buildAudio() {
    const m = this.m;
    const frames = this.maxFrames, channels = this.maxChannels;
    this.inData = [], this.outData = [];
    for (let c = 0; c < channels; ++c) {
      this.inData.push(m.calloc(4 * frames));
      this.outData.push(m.calloc(4 * frames));
    }
    this.inList = m.calloc(4 * channels);
    this.outList = m.calloc(4 * channels);
    this.inBuffer = m.calloc(AUDIO_BUFFER_SIZE);
    this.outBuffer = m.calloc(AUDIO_BUFFER_SIZE);
    this.process = m.calloc(PROCESS_SIZE);
    const v = m.view;
    for (let c = 0; c < channels; ++c) {
      v.setUint32(this.inList + 4 * c, this.inData[c], true);
      v.setUint32(this.outList + 4 * c, this.outData[c], true);
    }
    v.setUint32(this.inBuffer, this.inList, true);
    v.setUint32(this.outBuffer, this.outList, true);
  }

  // clap_plugin_audio_ports: the first input port's channel count.
  portChannels() {
    const m = this.m;
    const info = m.calloc(276);
    const ok = m.fn(m.view.getUint32(this.ports + 4, true))(this.plugin, 0, 1, info);
    const channels = ok ? m.view.getUint32(info + 264, true) : 0;
    m.free(info);
    if (!ok) throw new Error('no audio input port');
    return channels;
  }

  paramInfo(index) {
    const m = this.m;
    const info = m.calloc(1320);
    const ok = m.fn(m.view.getUint32(this.params + 4, true))(this.plugin, index, info);
    const v = m.view;
    const result = ok && { id: v.getUint32(info, true), flags: v.getUint32(info + 4, true),
      name: m.readString(info + 12, 256), min: v.getFloat64(info + 1296, true),
      max: v.getFloat64(info + 1304, true), def: v.getFloat64(info + 1312, true) };
    m.free(info);
    if (!result) throw new Error(`no parameter ${index}`);
    return result;
  }

  activate(sampleRate, minFrames = 1, maxFrames = this.maxFrames) {
    if (!this.call(16, sampleRate, minFrames, Math.min(maxFrames, this.maxFrames))) {
      throw new Error(`activate at ${sampleRate} Hz failed`);
    }
    if (!this.call(24)) throw new Error('start_processing failed');
    this.active = true;
  }

  deactivate() {
    if (!this.active) return;
    this.call(28);
    this.call(20);
    this.active = false;
  }

  destroy() {
    this.deactivate();
    this.call(12);
  }

  // Events of the next call: a new value (type EVENT_PARAM_VALUE) or a modulation
  // (EVENT_PARAM_MOD) of the parameter at sample `time`, on the 0..1 scale.
  queue(time, value, type = EVENT_PARAM_VALUE) {
    this.pendingEvents.push({ time, value, type });
  }

  // Writes the queued events into the pool and hands them to the list; sorted by time, stable.
  takeEvents() {
    const list = this.pendingEvents.map((e, i) => [e, i]).sort((a, b) => a[0].time - b[0].time || a[1] - b[1]);
    this.pendingEvents = [];
    if (list.length > this.eventPoolSize) throw new Error(`more than ${this.eventPoolSize} events in one call`);
    const v = this.m.view;
    this.eventPtrs = list.map(([e], i) => {
      const at = this.eventPool + PARAM_EVENT_SIZE * i;
      v.setUint32(at, PARAM_EVENT_SIZE, true);
      v.setUint32(at + 4, e.time, true);
      v.setUint16(at + 8, CORE_EVENT_SPACE, true);
      v.setUint16(at + 10, e.type, true);
      v.setUint32(at + 12, 0, true);
      v.setUint32(at + 16, this.paramId, true);
      v.setUint32(at + 20, 0, true); // cookie
      v.setInt32(at + 24, -1, true); // note_id
      v.setInt16(at + 28, -1, true); // port_index
      v.setInt16(at + 30, -1, true); // channel
      v.setInt16(at + 32, -1, true); // key
      v.setFloat64(at + 40, e.value, true);
      return at;
    });
  }

  // One block: `inputs` one Float32Array per channel (frames each, at most maxFrames), into
  // `outputs` likewise (allocated if not given). The queued events go with it. Returns the
  // outputs; this.status holds what process answered.
  run(inputs, outputs) {
    const frames = inputs[0].length;
    if (frames > this.maxFrames) throw new Error(`${frames} frames, more than ${this.maxFrames}`);
    const channels = this.channels;
    const m = this.m;
    for (let c = 0; c < channels; ++c) {
      new Float32Array(m.memory.buffer, this.inData[c], frames).set(inputs[c] ?? inputs[0]);
    }
    this.takeEvents();
    const v = m.view;
    v.setUint32(this.inBuffer + 8, channels, true);
    v.setUint32(this.outBuffer + 8, channels, true);
    v.setBigUint64(this.outBuffer + 16, 0n, true);
    const p = this.process;
    v.setBigInt64(p, -1n, true);
    v.setUint32(p + 8, frames, true);
    v.setUint32(p + 12, 0, true);
    v.setUint32(p + 16, this.inBuffer, true);
    v.setUint32(p + 20, this.outBuffer, true);
    v.setUint32(p + 24, 1, true);
    v.setUint32(p + 28, 1, true);
    v.setUint32(p + 32, this.inEvents, true);
    v.setUint32(p + 36, this.outEvents, true);
    this.status = this.call(36, p);
    this.eventPtrs = [];
    const out = outputs ?? Array.from({ length: channels }, () => new Float32Array(frames));
    for (let c = 0; c < channels; ++c) {
      out[c].set(new Float32Array(m.memory.buffer, this.outData[c], frames));
    }
    return out;
  }

  // The queued events without audio (clap_plugin_params.flush).
  flush() {
    this.takeEvents();
    this.m.fn(this.m.view.getUint32(this.params + 20, true))(this.plugin, this.inEvents, this.outEvents);
    this.eventPtrs = [];
  }

  // The parameter's value now, on the 0..1 scale.
  value() {
    const m = this.m;
    const out = m.calloc(8);
    const ok = m.fn(m.view.getUint32(this.params + 8, true))(this.plugin, this.paramId, out);
    const value = m.view.getFloat64(out, true);
    m.free(out);
    return ok ? value : NaN;
  }

  // Sets the value from the main thread's side: through flush, or with the next block if active.
  setValue(value) {
    this.queue(0, value);
    if (!this.active) this.flush();
  }

  // The plug-in's text for a value, or null.
  valueToText(value) {
    const m = this.m;
    const buffer = m.calloc(256);
    const ok = m.fn(m.view.getUint32(this.params + 12, true))(this.plugin, this.paramId, value, buffer, 256);
    const text = ok ? m.readString(buffer, 256) : null;
    m.free(buffer);
    return text;
  }

  // The value a text means, or null where the plug-in takes it for none.
  textToValue(text) {
    const m = this.m;
    const t = m.string(text);
    const out = m.calloc(8);
    const ok = m.fn(m.view.getUint32(this.params + 16, true))(this.plugin, this.paramId, t, out);
    const value = m.view.getFloat64(out, true);
    m.free(t);
    m.free(out);
    return ok ? value : null;
  }

  // The state's bytes (clap_plugin_state.save), or null where it fails.
  save() {
    this.streamBytes = [];
    const ok = this.m.fn(this.m.view.getUint32(this.state, true))(this.plugin, this.ostream);
    const bytes = Uint8Array.from(this.streamBytes);
    this.streamBytes = null;
    return ok ? bytes : null;
  }

  // Loads state bytes; true where the plug-in took them.
  load(bytes) {
    this.streamBytes = Uint8Array.from(bytes);
    this.streamAt = 0;
    const ok = this.m.fn(this.m.view.getUint32(this.state + 4, true))(this.plugin, this.istream);
    this.streamBytes = null;
    return !!ok;
  }
}

// Fetches a .wclap folder's module (a URL ending in "/" or ".wclap") or a single .wclap file, in
// a page or anywhere fetch exists, and compiles it.
export async function fetchWclap(url) {
  const href = String(url);
  const file = /\.wclap\/?$/.test(href) ? href.replace(/\/?$/, '/module.wasm') : href;
  const response = await fetch(file);
  if (!response.ok) throw new Error(`${file}: ${response.status}`);
  return WebAssembly.compile(await response.arrayBuffer());
}
