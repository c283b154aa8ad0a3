// The page in Debian's Chromium, headless: it loads, fades the title in, moves
// the stars, ends on a real key with the credits, plays again, matches the
// native program's window for the same clock and key, and keeps the display's
// frame rate.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import zlib from 'node:zlib';

import { serve } from '../../platform/web/serve.mjs';

const { chromium } = createRequire(`${process.env.OUTWARD_NODE_MODULES}/`)('playwright-core');
const SOURCE = process.env.OUTWARD_SOURCE;
const FRAME_RATE = 25175000 / (800 * 449);
const TITLE_PAL = fs.readFileSync(path.join(SOURCE, 'assets/title.pal'));
const TITLE_RAW = fs.readFileSync(path.join(SOURCE, 'assets/title.raw'));

let browser, server, base;

before(async () => {
  server = await serve(process.env.OUTWARD_WEB_DIR);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// Opens the page; with watch, every presented frame's number, phase and DAC
// are kept in window.frames from the first frame on.
async function open(t, query = '', { viewport = { width: 800, height: 600 }, watch = false } = {}) {
  const page = await browser.newPage({ viewport });
  t.after(() => page.close());
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (watch) {
    await page.addInitScript(() => {
      window.frames_seen = [];
      window.outward = {
        onFrame: (o) => window.frames_seen.length < 400 &&
          window.frames_seen.push({ frame: o.frame, phase: o.phase, dac: o.dac() }),
      };
    });
  }
  await page.goto(base + query);
  await page.waitForFunction(() => window.outward && (outward.ready || outward.error));
  return { page, errors };
}

const waitPhase = (page, phase, timeout = 20000) =>
  page.waitForFunction((p) => outward.phase === p, phase, { timeout });

// The canvas pixel that shows emulated pixel (x, y) of a w x h picture, as
// [r, g, b], from the largest centred 4:3 area.
async function canvasPixel(page, x, y, w, h) {
  return page.evaluate(([x, y, w, h]) => {
    const c = document.getElementById('screen');
    let rw = c.width, rh = Math.round((c.width * 3) / 4);
    if (rh > c.height) { rh = c.height; rw = Math.round((c.height * 4) / 3); }
    const px = Math.floor((c.width - rw) / 2 + ((x + 0.5) * rw) / w);
    const py = Math.floor((c.height - rh) / 2 + ((y + 0.5) * rh) / h);
    return Array.from(c.getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3));
  }, [x, y, w, h]);
}

const to8 = (v) => Math.floor((v * 255 + 31) / 63);

function fnv1a64(bytes) {
  let h = 0xcbf29ce484222325n;
  for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
  return h.toString(16).padStart(16, '0');
}

test('the page loads, runs, and goes fullscreen by button and F11', async (t) => {
  const { page, errors } = await open(t);
  assert.equal(await page.evaluate(() => outward.error), null);
  const first = await page.evaluate(() => outward.frame);
  await page.waitForTimeout(300);
  assert.ok((await page.evaluate(() => outward.frame)) > first);
  const fullscreenId = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  assert.equal(await fullscreenId(), 'player');
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await waitPhase(page, 'animation');
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => outward.phase), 'animation', 'F11 is not a key for the intro');
  assert.deepEqual(errors, []);
});

test('a key typed during the fade-in waits and ends the animation at once', async (t) => {
  const { page } = await open(t, '', { watch: true });
  await waitPhase(page, 'picture-fade-in');
  await page.keyboard.press('b');
  await waitPhase(page, 'end');
  const seen = await page.evaluate(() => window.frames_seen.map((f) => f.phase));
  assert.ok(seen.filter((p) => p === 'animation').length <= 1, 'no animation to speak of');
  assert.ok(seen.includes('picture-fade-out'));
});

test('bad options are refused before anything runs', async (t) => {
  for (const [query, message] of [
    ['?clock=abc', /clock must be a whole number/],
    ['?clock=4294967296', /clock must be/],
    ['?press-after=-1', /press-after must be/],
    ['?press-after=1e3', /press-after must be/],
    ['?scanlines=101', /scanlines must be/],
    ['?loop=2', /loop must be a whole number from 0 to 1, not "2"/],
    ['?loop=1&hold=-1', /hold must be seconds from 0 to 86400/],
    ['?loop=1&hold=1e3', /hold must be seconds/],
    ['?loop=1&hold=86401', /hold must be seconds/],
  ]) {
    const { page } = await open(t, query);
    assert.match(await page.evaluate(() => outward.error), message, query);
    assert.match(await page.textContent('#status'), message, query);
    assert.equal(await page.evaluate(() => outward.frame), 0, query);
  }
});

test('unknown and repeated parameters are warned about on the page, and the intro runs', async (t) => {
  for (const [query, warnings, clock] of [
    ['?foo=1&clock=3', ['ignored "foo" in the address: the page takes only clock, press-after, loop, hold and scanlines'], 3],
    ['?Clock=3&fullscreen', ['ignored "Clock", "fullscreen" in the address: the page takes only clock, press-after, loop, hold and scanlines'], null],
    ['?clock=5&press-after=9&clock=7', ['clock is given 2 times: the last, 7, is used'], 7],
    ['?clock=3&press-after=9', [], 3],
    ['?clock=3&hold=2', ['hold is for loop=1: ignored'], 3],
  ]) {
    const { page, errors } = await open(t, query);
    assert.equal(await page.evaluate(() => outward.error), null, query);
    assert.deepEqual(await page.evaluate(() => outward.warnings), warnings, query);
    assert.equal(await page.textContent('#status'), warnings.map((w) => `outward: ${w}`).join('\n'), query);
    assert.ok(await page.isVisible('#status') || warnings.length === 0, query);
    if (clock !== null) assert.equal(await page.evaluate(() => outward.clock), clock, query);
    await page.waitForFunction(() => outward.frame > 5);
    assert.deepEqual(errors, [], query);
  }
});

test('the page copes with how servers send its files, and says what is missing', async (t) => {
  const dir = process.env.OUTWARD_WEB_DIR;
  const font = zlib.gunzipSync(fs.readFileSync(path.join(dir, 'default8x16.psf.gz')));
  const wasm = fs.readFileSync(path.join(dir, 'outward.wasm'));
  const octets = 'application/octet-stream';
  for (const [name, routes, error] of [
    // a server that unpacks .gz itself (Content-Encoding) and knows no wasm type
    ['unpacked font, untyped module', { 'default8x16.psf.gz': [200, font], 'outward.wasm': [200, wasm] }, null],
    ['no font', { 'default8x16.psf.gz': [404, 'gone'] }, /cannot load the console font .*404/],
    ['not a font', { 'default8x16.psf.gz': [200, 'hello'] }, /cannot use the console font .*not a PSF/],
    ['no module', { 'outward.wasm': [404, 'gone'] }, /cannot load the module .*404/],
  ]) {
    const page = await browser.newPage();
    t.after(() => page.close());
    for (const [file, [status, body]] of Object.entries(routes)) {
      await page.route(`**/${file}`, (route) => route.fulfill({ status, body, contentType: octets }));
    }
    await page.goto(base);
    await page.waitForFunction(() => window.outward && (outward.ready || outward.error));
    const got = await page.evaluate(() => outward.error);
    if (error === null) {
      assert.equal(got, null, name);
    } else {
      assert.match(got, error, name);
      assert.equal(await page.evaluate(() => outward.frame), 0, name);
    }
  }
});

test('the title fades in over 64 frames, one step a frame', async (t) => {
  const { page } = await open(t, '', { watch: true });
  await waitPhase(page, 'animation');
  await page.waitForTimeout(100);
  const seen = await page.evaluate(() => window.frames_seen);
  const stepped = (k) => Array.from(TITLE_PAL, (v) => Math.min(v, k));
  const start = seen.findIndex((f) => sameDac(f.dac, stepped(1)));
  assert.ok(start > 0, 'no frame shows the first fade step');
  assert.deepEqual(seen[start - 1].dac, stepped(0), 'black before the fade');
  for (let k = 1; k <= 64; ++k) {
    const f = seen[start + k - 1];
    assert.equal(f.frame, seen[start].frame + k - 1, `step ${k} on its own frame`);
    assert.deepEqual(f.dac, stepped(k), `fade step ${k}`);
  }
  assert.deepEqual(seen[start + 64].dac, Array.from(TITLE_PAL), 'the title palette stays');
});

function sameDac(a, b) {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

// A picture pixel with its index above and below: at a width that is a whole
// multiple of 320 only the rows are blended, so it shows pure. The most
// colourful such pixel, so that mixed-up channels show.
function solidTitlePixel() {
  let best = null;
  for (let y = 1; y < 99; ++y) {
    for (let x = 0; x < 320; ++x) {
      const c = TITLE_RAW[y * 320 + x];
      if (c === 0 || TITLE_RAW[(y - 1) * 320 + x] !== c || TITLE_RAW[(y + 1) * 320 + x] !== c) continue;
      const [r, g, b] = TITLE_PAL.subarray(c * 3, c * 3 + 3);
      const spread = Math.abs(r - g) + Math.abs(g - b) + Math.abs(b - r);
      if (best === null || spread > best.spread) best = { x, y: y + 50, c, spread };
    }
  }
  if (best === null) throw new Error('the title has no pixel of one index three rows tall');
  return best;
}

test('the title shows on the canvas at 4:3 and the stars move', async (t) => {
  const { x, y, c } = solidTitlePixel();
  const want = [0, 1, 2].map((i) => to8(TITLE_PAL[c * 3 + i]));
  // Filling the canvas, pillarboxed and letterboxed: the page is made taller
  // by the controls below the canvas.
  for (const viewport of [{ width: 1280, height: 960 }, { width: 1280, height: 720 }, { width: 640, height: 900 }]) {
    const { page } = await open(t, '', { viewport });
    const bar = await page.evaluate(() => document.getElementById('bar').offsetHeight);
    await page.setViewportSize({ width: viewport.width, height: viewport.height + bar });
    await page.waitForFunction((h) => document.getElementById('screen').height === h, viewport.height);
    await waitPhase(page, 'animation');
    assert.deepEqual(await canvasPixel(page, x, y, 320, 200), want, `${viewport.width}x${viewport.height}`);
    // Stars only ever show on black, so the rows above the title change.
    const band = () => page.evaluate(() => {
      const c = document.getElementById('screen');
      const bars = Math.max(0, c.height - Math.round((c.width * 3) / 4));
      return Array.from(c.getContext('2d').getImageData(0, bars / 2, c.width, (c.height - bars) / 5).data);
    });
    const hashes = [await page.evaluate(() => outward.windowHash)];
    const before = await band();
    await page.waitForTimeout(250);
    const later = await band();
    hashes.push(await page.evaluate(() => outward.windowHash));
    assert.notEqual(hashes[0], hashes[1]);
    assert.ok(later.some((v, i) => v !== before[i]), 'the canvas changes');
    assert.ok(later.some((v, i) => i % 4 !== 3 && v > 0), 'stars are visible');
  }
});

// ?scanlines at 1600 x 1200: each title line 6 rows, the first 3 as they are,
// the next 3 at half (the default 50 %); a smaller canvas says once it shows none.
test('scanlines dim every second scan line where the canvas has room for them', async (t) => {
  const { x, y, c } = solidTitlePixel();
  const want = [0, 1, 2].map((i) => to8(TITLE_PAL[c * 3 + i]));
  const { page, errors } = await open(t, '?scanlines&clock=3', { viewport: { width: 1600, height: 1200 } });
  const bar = await page.evaluate(() => document.getElementById('bar').offsetHeight);
  await page.setViewportSize({ width: 1600, height: 1200 + bar });
  await page.waitForFunction(() => document.getElementById('screen').height === 1200);
  await waitPhase(page, 'animation');
  const row = (r) => page.evaluate(([px, py]) => Array.from(
    document.getElementById('screen').getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3)), [x * 5 + 2, r]);
  for (const r of [6 * y, 6 * y + 1, 6 * y + 2]) assert.deepEqual(await row(r), want, `row ${r}`);
  for (const r of [6 * y + 3, 6 * y + 5]) {
    const got = await row(r);
    got.forEach((v, i) => assert.ok(Math.abs(v - want[i] / 2) <= 1, `row ${r}: ${got} against ${want}`));
  }
  assert.deepEqual(await page.evaluate(() => outward.warnings), []);
  const small = await open(t, '?scanlines=30&clock=3');
  await small.page.waitForFunction(() => outward.frame > 5);
  const warnings = await small.page.evaluate(() => outward.warnings);
  assert.equal(warnings.length, 1, warnings.join('; '));
  assert.match(warnings[0], /^scanlines are not applied: the picture is \d+ device pixels tall, fewer than 800/);
  assert.deepEqual(errors, []);
});

// The sixteen text colours as 8-bit RGB, and the DAC entries that show them.
const STANDARD = [[0, 0, 0], [0, 0, 42], [0, 42, 0], [0, 42, 42], [42, 0, 0], [42, 0, 42], [42, 21, 0],
  [42, 42, 42], [21, 21, 21], [21, 21, 63], [21, 63, 21], [21, 63, 63], [63, 21, 21], [63, 21, 63],
  [63, 63, 21], [63, 63, 63]];
const TEXT_DAC_INDEX = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63];

// The native program's text memory after a run: the credits screen.
function nativeText(dir) {
  const file = path.join(dir, 'text.bin');
  execFileSync(process.env.OUTWARD, ['--display', 'none', '--clock', '1', '--press-after', '0',
                                     '--dump-text', file]);
  return Array.from(fs.readFileSync(file));
}

test('a real key ends the animation and the credits fade in', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'outward-web-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const credits = nativeText(dir);
  // A full block shows its foreground over the whole cell; a space, black.
  const block = credits.findIndex((v, i) => i % 2 === 0 && v === 0xdb);
  const blank = credits.findIndex((v, i) => i % 2 === 0 && v === 0x20 && credits[i + 1] === 0x07);
  assert.ok(block >= 0 && blank >= 0, 'the credits have a full block and a blank cell');
  const cellCentre = (i) => [((i / 2) % 80) * 9 + 4, Math.floor(i / 160) * 16 + 8];
  const blockColour = STANDARD[credits[block + 1] & 0x0f].map(to8);
  for (const [key, viewport] of [['a', { width: 800, height: 600 }], ['ArrowUp', { width: 1280, height: 720 }],
                                 ['Enter', { width: 640, height: 900 }]]) {
    const { page } = await open(t, '', { viewport });
    await waitPhase(page, 'animation');
    await page.keyboard.press('Shift');
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => outward.phase), 'animation', 'Shift alone is no key');
    await page.keyboard.press(key);
    await waitPhase(page, 'picture-fade-out', 2000);
    await waitPhase(page, 'end');
    assert.equal(await page.evaluate(() => outward.mode), 3, key);
    assert.deepEqual(await page.evaluate(() => outward.text()), credits, key);
    const dac = await page.evaluate(() => outward.dac());
    assert.deepEqual(TEXT_DAC_INDEX.map((e) => dac.slice(e * 3, e * 3 + 3)), STANDARD, 'faded in fully');
    assert.deepEqual(await canvasPixel(page, ...cellCentre(block), 720, 400), blockColour, key);
    assert.deepEqual(await canvasPixel(page, ...cellCentre(blank), 720, 400), [0, 0, 0], key);
    assert.ok((await page.evaluate(() => outward.output.length)) > 0, 'the credits went to the output');
  }
});

// The picture's own 4:3 area inside the canvas, in page coordinates.
const pictureRect = (page) => page.evaluate(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  const w = Math.min(r.width, (r.height * 4) / 3), h = Math.min(r.height, (r.width * 3) / 4);
  return { left: r.left + (r.width - w) / 2, top: r.top + (r.height - h) / 2, right: r.left + (r.width + w) / 2,
           bottom: r.top + (r.height + h) / 2 };
});
const box = (page, id) => page.evaluate((id) => {
  const r = document.getElementById(id).getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}, id);
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('the buttons sit off the picture; in fullscreen they show only while the pointer moves', async (t) => {
  for (const viewport of [{ width: 800, height: 600 }, { width: 640, height: 900 }, { width: 1280, height: 720 }]) {
    const { page } = await open(t, '?clock=1&press-after=0', { viewport });
    await waitPhase(page, 'end');
    const picture = await pictureRect(page);
    for (const id of ['fullscreen', 'again']) {
      const b = await box(page, id);
      assert.ok(b.right > b.left && b.bottom > b.top, `${id} is shown`);
      assert.ok(!overlaps(b, picture), `${id} clear of the picture at ${viewport.width}x${viewport.height}`);
    }
  }
  const { page } = await open(t);
  const opacity = () => page.evaluate(() => getComputedStyle(document.getElementById('bar')).opacity);
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.waitForTimeout(500);
  assert.equal(await opacity(), '0', 'hidden until the pointer moves');
  const [canvasHeight, height] = await page.evaluate(() =>
    [document.getElementById('screen').clientHeight, window.innerHeight]);
  assert.equal(canvasHeight, height, 'the picture has the whole screen');
  await page.mouse.move(200, 200);
  await page.mouse.move(220, 210);
  await page.waitForTimeout(500);
  assert.equal(await opacity(), '1', 'shown when the pointer moves');
  await page.waitForTimeout(2500);
  assert.equal(await opacity(), '0', 'hidden again when it rests');
});

test('after the credits a key or a click plays again on a fresh machine', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'outward-web-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const dump = path.join(dir, 'w.bin');
  execFileSync(process.env.OUTWARD, ['--display', 'none', '--clock', '1234567', '--press-after', '60',
                                     '--dump-window', dump]);
  const nativeHash = fnv1a64(fs.readFileSync(dump));
  const credits = nativeText(dir);
  const { page, errors } = await open(t, '?clock=1234567&press-after=60');
  // The DAC as each run's animation starts: the title palette every time.
  await page.evaluate(() => {
    window.animation_dacs = [];
    outward.onFrame = (o) => {
      if (o.phase === 'animation' && window.animation_dacs.length < o.runs) window.animation_dacs.push(o.dac());
    };
  });
  for (const [run, how] of [[1, null], [2, 'key'], [3, 'click']]) {
    if (how === 'key') {
      await page.keyboard.press('Shift');
      await page.waitForTimeout(100);
      assert.equal(await page.evaluate(() => outward.runs), 1, 'Shift alone is no key');
      await page.keyboard.press('x');
    } else if (how === 'click') {
      await page.mouse.click(100, 100);
    }
    await page.waitForFunction((n) => outward.runs === n, run);
    assert.ok((await page.evaluate(() => outward.frame)) < 70, `run ${run} starts at the first frame`);
    await waitPhase(page, 'end');
    assert.ok(await page.isVisible('#again'), `run ${run}: play again offered`);
    assert.equal(await page.evaluate(() => outward.clock), 1234567, `run ${run} keeps the given clock`);
    assert.equal(await page.evaluate(() => outward.keyWindowHash), nativeHash, `run ${run}: the stars`);
    assert.deepEqual(await page.evaluate(() => outward.text()), credits, `run ${run}: the credits`);
    assert.deepEqual(await page.evaluate(() => window.animation_dacs[outward.runs - 1]), Array.from(TITLE_PAL),
                     `run ${run}: the title palette`);
    assert.equal(await page.evaluate(() => outward.output.length),
                 execFileSync(process.env.OUTWARD, ['--display', 'none', '--clock', '1', '--press-after', '0']).length,
                 `run ${run}: the credits went to the output once`);
  }
  assert.deepEqual(errors, []);

  // Without a clock in the address, each run reads the browser's clock afresh.
  const other = (await open(t, '?press-after=0')).page;
  await waitPhase(other, 'end');
  const first = await other.evaluate(() => outward.clock);
  await other.click('#again');
  await other.waitForFunction(() => outward.runs === 2);
  const second = await other.evaluate(() => outward.clock);
  assert.ok(second > first, `a new clock: ${first}, then ${second}`);
});

// At press-after=5 a round's intro lasts 201 frames and hold=2 adds 140
// (round(2 x 70.086)): rounds start at frames 0, 341 and 682 of the display,
// 0, 4.865 and 9.731 s at 800 x 449 / 25,175,000 s a frame, as the native
// --loop counts them. Each round's stars are the reference's for its clock.
test('with loop=1 the rounds follow on the clocks the display time gives', async (t) => {
  const { page, errors } = await open(t, '?clock=1000&press-after=5&loop=1&hold=2');
  const rounds = [];
  for (const round of [1, 2, 3]) {
    await page.waitForFunction((n) => outward.round === n && outward.keyWindowHash !== null, round,
                               { timeout: 20000 });
    rounds.push(await page.evaluate(() => ({ clock: outward.clock, hash: outward.keyWindowHash })));
  }
  assert.deepEqual(rounds.map((r) => r.clock), [1000, 1004, 1009]);
  for (const { clock, hash } of rounds) {
    const reference = execFileSync(process.env.OUTWARD_REFERENCE,
                                   [path.join(SOURCE, 'assets', 'title.raw'), String(clock), '5'],
                                   { maxBuffer: 1 << 20 });
    assert.equal(hash, fnv1a64(reference), `the stars of clock ${clock}`);
  }
  assert.ok(await page.isHidden('#again'), 'no play-again offer in a loop');
  assert.deepEqual(errors, []);
});

test('in a loop a key cuts the hold short and Esc ends the loop where it is', async (t) => {
  const { page, errors } = await open(t, '?clock=1000&press-after=0&loop=1&hold=60');
  await waitPhase(page, 'end');
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => outward.round), 1, 'the credits are held');
  await page.keyboard.press('x');
  await page.waitForFunction(() => outward.round === 2);
  assert.ok((await page.evaluate(() => outward.clock)) > 1000);
  // Esc in the fade-in: the machine stops there, the key never reaching the intro.
  await waitPhase(page, 'picture-fade-in');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !outward.looping);
  const stopped = await page.evaluate(() => [outward.frame, outward.phase]);
  await page.waitForTimeout(500);
  assert.deepEqual(await page.evaluate(() => [outward.frame, outward.phase]), stopped, 'stopped');
  assert.ok(await page.isVisible('#again'));
  // A key then plays the loop again from its first round.
  await page.keyboard.press('y');
  await page.waitForFunction(() => outward.looping && outward.runs === 3);
  assert.deepEqual(await page.evaluate(() => [outward.round, outward.clock]), [1, 1000]);
  assert.deepEqual(errors, []);
});

test('with clock and press-after the window matches the native program and the reference', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'outward-web-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const [clock, passes] of [[0, 0], [1234567, 150], [4294967295, 40]]) {
    const dump = path.join(dir, `w-${clock}.bin`);
    execFileSync(process.env.OUTWARD, ['--display', 'none', '--clock', String(clock), '--press-after',
                                       String(passes), '--dump-window', dump]);
    const { page } = await open(t, `?clock=${clock}&press-after=${passes}`);
    await page.waitForFunction(() => outward.keyWindowHash !== null, null, { timeout: 20000 });
    const got = await page.evaluate(() => outward.keyWindowHash);
    assert.equal(got, fnv1a64(fs.readFileSync(dump)), `clock ${clock}, press after ${passes}`);
    // The same sources built twice would share a misread rule; the reference shares none.
    const reference = execFileSync(process.env.OUTWARD_REFERENCE,
                                   [path.join(process.env.OUTWARD_SOURCE, 'assets', 'title.raw'),
                                    String(clock), String(passes)], { maxBuffer: 1 << 20 });
    assert.equal(got, fnv1a64(reference), `clock ${clock}, press after ${passes}, the reference`);
  }
});

test('frames come at 70.086 a second', async (t) => {
  const { page } = await open(t);
  await page.waitForTimeout(500);
  const sample = () => page.evaluate(() => [outward.frame, performance.now()]);
  const [f0, t0] = await sample();
  await page.waitForTimeout(5000);
  const [f1, t1] = await sample();
  const rate = ((f1 - f0) * 1000) / (t1 - t0);
  console.log(`frame rate over ${((t1 - t0) / 1000).toFixed(2)} s: ${rate.toFixed(3)} Hz`);
  assert.ok(Math.abs(rate - FRAME_RATE) / FRAME_RATE < 0.01, `${rate} Hz`);
});
