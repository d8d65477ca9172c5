// The AudioWorkletProcessor that runs ratebound.wclap on the audio thread, through our host
// (wclap-host.mjs). The page hands it the compiled module, the plug-in's ID and the rate on the
// plug-in's 0..1 scale; it answers with what the oscilloscope draws. Messages from the page:
// { type: 'value', normalized }, { type: 'dry', on }, { type: 'plugin', id }.
import { WclapModule } from './wclap-host.mjs';

const SCOPE_FRAMES = 8192; // samples of channel 0 per message to the page: a trigger and a window

class RateboundProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    // Instantiated synchronously: off the main thread there is no size limit for that.
    this.module = new WclapModule(new WebAssembly.Instance(o.module, {}));
    this.module.init('ratebound.wclap');
    this.normalized = o.normalized;
    this.dry = !!o.dry;
    this.scope = o.scope !== false;
    this.scopeIn = new Float32Array(SCOPE_FRAMES);
    this.scopeOut = new Float32Array(SCOPE_FRAMES);
    this.scopeAt = 0;
    this.create(o.plugin);
    this.port.onmessage = ({ data }) => this.message(data);
  }

  create(id) {
    if (this.plugin) this.plugin.destroy();
    this.plugin = this.module.createPlugin(id, { maxFrames: 1024, channels: 2 });
    this.plugin.setValue(this.normalized);
    this.plugin.activate(sampleRate, 1, 1024);
  }

  message(m) {
    if (m.type === 'value') {
      this.normalized = m.normalized;
      this.plugin.queue(0, m.normalized); // with the next block, at its first sample
    } else if (m.type === 'dry') {
      this.dry = !!m.on;
    } else if (m.type === 'plugin') {
      this.create(m.id);
    }
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const frames = output[0].length;
    const input = inputs[0];
    const silence = new Float32Array(frames);
    const channel = (c) => input[c] ?? input[0] ?? silence;
    const ins = Array.from({ length: this.plugin.channels }, (_, c) => channel(c));
    // The plug-in runs in both positions of the A/B switch, so that switching back continues the
    // signal where it is.
    const limited = this.plugin.run(ins);
    for (let c = 0; c < output.length; ++c) {
      output[c].set(this.dry ? channel(c) : limited[Math.min(c, limited.length - 1)]);
    }
    if (this.scope) this.collect(ins[0], limited[0]);
    return true;
  }

  collect(input, output) {
    for (let i = 0; i < input.length; ++i) {
      this.scopeIn[this.scopeAt] = input[i];
      this.scopeOut[this.scopeAt] = output[i];
      if (++this.scopeAt === SCOPE_FRAMES) {
        this.port.postMessage({ type: 'scope', input: this.scopeIn.slice(), output: this.scopeOut.slice() });
        this.scopeAt = 0;
      }
    }
  }
}

registerProcessor('ratebound', RateboundProcessor);
