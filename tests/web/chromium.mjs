// Debian's Chromium, headless, driven over the DevTools protocol through --remote-debugging-pipe
// (fd 3 carries our commands, fd 4 its answers and events, each message ending in a NUL byte). No
// test library, no downloaded browser: the chromium on PATH, or the one RATEBOUND_CHROMIUM names.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

export function findChromium() {
  if (process.env.RATEBOUND_CHROMIUM) return process.env.RATEBOUND_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

export class Browser {
  static async launch() {
    const executable = findChromium();
    if (!executable) throw new Error('no chromium on PATH (or set RATEBOUND_CHROMIUM)');
    const profile = mkdtempSync(join(tmpdir(), 'ratebound-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`, '--remote-debugging-pipe',
      '--autoplay-policy=no-user-gesture-required', '--window-size=1100,1100',
      // No sound card in CI: a fake output that still pulls the graph in real time.
      '--disable-audio-output',
    ];
    // Chromium refuses to start as root with its sandbox; nobody else loses it.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const child = spawn(executable, [...args, 'about:blank'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const b = new Browser(child, profile);
    child.stderr.on('data', (d) => { b.log += d; });
    const { targetInfos } = await b.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    const { sessionId } = await b.send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
    b.session = sessionId;
    await b.send('Page.enable', {}, sessionId);
    await b.send('Runtime.enable', {}, sessionId);
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.log = '';
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.consoleMessages = [];
    let pending = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      for (let end; (end = pending.indexOf(0)) >= 0; pending = pending.subarray(end + 1)) {
        this.receive(JSON.parse(pending.subarray(0, end).toString('utf8')));
      }
    });
    child.on('exit', (code) => {
      for (const { fail } of this.waiting.values()) fail(new Error(`chromium exited (${code}): ${this.log.slice(-2000)}`));
    });
  }

  receive(message) {
    if (message.id && this.waiting.has(message.id)) {
      const { done, fail } = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (message.error) fail(new Error(`${message.error.message} (${message.error.data ?? ''})`));
      else done(message.result);
      return;
    }
    if (message.method === 'Runtime.consoleAPICalled') {
      this.consoleMessages.push(message.params.args.map((a) => a.value ?? a.description).join(' '));
    }
    if (message.method === 'Runtime.exceptionThrown') {
      this.consoleMessages.push(message.params.exceptionDetails.exception?.description ?? 'exception');
    }
    for (const l of this.listeners) l(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const message = JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) });
    return new Promise((done, fail) => {
      this.waiting.set(id, { done, fail });
      this.child.stdio[3].write(message + '\0');
    });
  }

  page(method, params) {
    return this.send(method, params, this.session);
  }

  async goto(url) {
    const loaded = new Promise((done) => {
      const l = (m) => {
        if (m.method === 'Page.loadEventFired') {
          this.listeners = this.listeners.filter((x) => x !== l);
          done();
        }
      };
      this.listeners.push(l);
    });
    await this.page('Page.navigate', { url });
    await loaded;
  }

  // The value of an expression in the page, awaited if it is a promise.
  async evaluate(expression) {
    const r = await this.page('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
    }
    return r.result.value;
  }

  async screenshot() {
    const { data } = await this.page('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }

  async close() {
    const exited = new Promise((done) => this.child.once('exit', done));
    this.send('Browser.close').catch(() => {});
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// A PNG's pixels as RGBA rows: 8 bits per sample, RGB or RGBA, not interlaced (what Chromium's
// screenshots are).
export function decodePng(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('not an 8-bit, non-interlaced PNG');
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels) throw new Error(`colour type ${data[9]}`);
    } else if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = new Uint8Array(width * height * 4);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const cur = new Uint8Array(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? cur[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = line[i];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[i] = p & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 4; ++k) pixels[(y * width + x) * 4 + k] = k < channels ? cur[x * channels + k] : 255;
    }
    prev = cur;
  }
  return { width, height, pixels };
}
