// The try-it page in headless Chromium, served from 127.0.0.1 as scripts/serve-web.sh serves it:
// it loads the module into an AudioWorklet and plays; an OfflineAudioContext render of the demo's
// square at a rate of 100 through the page's own host and processor gives the native module's
// bits; and a screenshot after the render shows the oscilloscope's two traces (kept as
// web-page.png among the artefacts).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Browser, decodePng } from './chromium.mjs';
import { serve } from '../../scripts/serve-web.mjs';
import { MONO, STEREO, Scenario, signals, runNative, firstDifferences } from './scenarios.mjs';
import { paths } from './paths.mjs';

const site = process.env.RATEBOUND_SITE || resolve(paths.root, 'build/wasm/site');
let browser, server, url;

before(async () => {
  ({ server, url } = await serve(site));
  browser = await Browser.launch();
  await browser.goto(url);
  await browser.evaluate('window.ratebound.ready');
});

after(async () => {
  await browser?.close();
  server?.close();
});

const floatsOf = (base64) => {
  const b = Buffer.from(base64, 'base64');
  return new Float32Array(b.buffer, b.byteOffset, b.byteLength / 4);
};

test('the page plays the module in an AudioWorklet: the scope receives the output', async () => {
  await browser.evaluate("document.getElementById('play').click()");
  await browser.evaluate(`new Promise((done, fail) => {
    const t0 = performance.now();
    const poll = () => window.ratebound.scopeMessages > 1 ? done(true)
      : performance.now() - t0 > 10000 ? fail(new Error(document.getElementById('status').textContent))
      : setTimeout(poll, 50);
    poll();
  })`);
  assert.equal(await browser.evaluate("document.getElementById('play').textContent"), 'Stop');
  await browser.evaluate("document.getElementById('play').click()");
});

for (const [plugin, channels] of [[MONO, 1], [STEREO, 2]]) {
  test(`an offline render of the demo square at rate 100 through the page (${channels === 1 ? 'mono' : 'stereo'}) is the native module's, bit for bit`, async () => {
    const r = await browser.evaluate(`window.ratebound.renderOffline({ rateText: '100', seconds: 1, plugin: '${plugin}' })`);
    const rendered = r.channels.map(floatsOf);
    const square = signals.square(48000);
    const native = runNative(new Scenario(plugin, channels).command(`value ${r.normalized}`)
      .command('activate 48000 48000').block(Array(channels).fill(square)));
    // The mono plug-in's one channel goes to both of the page's outputs.
    const want = [native.outputs[0], native.outputs[channels - 1]];
    assert.deepEqual(firstDifferences(rendered, want), [-1, -1]);
    // And it is the trapezoid: ramps of 100 / 48000 per sample.
    assert.equal(rendered[0][0], Math.fround(Math.fround(100) * Math.fround(1 / 48000)));
    assert.equal(rendered[0][1199], 0.5);
  });
}

test('a screenshot after a render shows the scope with both traces', async () => {
  await browser.evaluate("window.ratebound.renderOffline({ rateText: '100', seconds: 1 })");
  await new Promise((done) => setTimeout(done, 200)); // a frame of the animation
  const png = await browser.screenshot();
  mkdirSync(paths.artefacts, { recursive: true });
  writeFileSync(join(paths.artefacts, 'web-page.png'), png);
  const rect = await browser.evaluate(`(() => { const r = document.getElementById('scope').getBoundingClientRect();
    return { x: r.x * devicePixelRatio, y: r.y * devicePixelRatio, w: r.width * devicePixelRatio, h: r.height * devicePixelRatio }; })()`);
  const { width, height, pixels } = decodePng(png);
  let blue = 0, orange = 0;
  for (let y = Math.max(0, Math.floor(rect.y)); y < Math.min(height, rect.y + rect.h); ++y) {
    for (let x = Math.max(0, Math.floor(rect.x)); x < Math.min(width, rect.x + rect.w); ++x) {
      const [r, g, b] = pixels.subarray((y * width + x) * 4, (y * width + x) * 4 + 3);
      const near = (R, G, B) => Math.abs(r - R) + Math.abs(g - G) + Math.abs(b - B) < 60;
      if (near(0x44, 0x72, 0xc4)) ++blue;
      if (near(0xe0, 0x70, 0x20)) ++orange;
    }
  }
  assert.ok(blue > 500 && orange > 500, `scope traces: ${blue} blue and ${orange} orange pixels`);
});
