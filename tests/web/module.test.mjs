// The web build without a browser: the key mapping over the module's own code
// page table, the static server, and the page's size budget.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import zlib from 'node:zlib';

import { dosKey } from '../../platform/web/keys.js';
import { serve } from '../../platform/web/serve.mjs';

const WEB_DIR = process.env.OUTWARD_WEB_DIR;

async function loadModule() {
  const bytes = fs.readFileSync(path.join(WEB_DIR, 'outward.wasm'));
  const idle = () => {};
  const env = { now: () => 0, sleep_until: idle, present: idle, output: idle };
  const { instance } = await WebAssembly.instantiate(bytes, { env });
  return instance.exports;
}

test('browser keys become DOS codes', async () => {
  const ex = await loadModule();
  const toCp437 = (cp) => ex.cp437(cp);
  const cases = [
    [{ key: 'a', code: 'KeyA' }, [0x61, 0x1e]],
    [{ key: 'A', code: 'KeyA', shiftKey: true }, [0x41, 0x1e]],
    [{ key: ' ', code: 'Space' }, [0x20, 0x39]],
    [{ key: '1', code: 'Numpad1' }, [0x31, 0x4f]],
    [{ key: 'Enter', code: 'NumpadEnter' }, [13, 0x1c]],
    [{ key: 'Escape', code: 'Escape' }, [27, 0x01]],
    [{ key: 'Backspace', code: 'Backspace' }, [8, 0x0e]],
    [{ key: 'Tab', code: 'Tab' }, [9, 0x0f]],
    // extended keys: 0, then the scan code
    [{ key: 'F1', code: 'F1' }, [0, 0x3b]],
    [{ key: 'F12', code: 'F12' }, [0, 0x86]],
    [{ key: 'ArrowUp', code: 'ArrowUp' }, [0, 0x48]],
    [{ key: 'Delete', code: 'Delete' }, [0, 0x53]],
    [{ key: 'x', code: 'KeyX', altKey: true }, [0, 0x2d]],
    // control characters, and AltGr (reported as Ctrl+Alt) giving its character
    [{ key: 'c', code: 'KeyC', ctrlKey: true }, [3, 0x2e]],
    [{ key: '@', code: 'KeyQ', ctrlKey: true, altKey: true }, [0x40, 0x10]],
    // beyond ASCII, through code page 437
    [{ key: 'é', code: 'Digit2' }, [0x82, 0x03]],
    [{ key: '£', code: 'Digit3' }, [0x9c, 0x04]],
    [{ key: '€', code: 'KeyE' }, null],
    // modifiers alone and keys with no character give nothing
    ...['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'Dead', 'Unidentified'].map(
      (key) => [{ key, code: `${key}Left` }, null]),
    [{ key: '1', code: 'Digit1', altKey: true }, null],
    [{ key: 'a', code: 'KeyA', metaKey: true }, null],
  ];
  for (const [event, want] of cases) {
    assert.deepEqual(dosKey({ ctrlKey: false, altKey: false, metaKey: false, ...event }, toCp437), want,
                     JSON.stringify(event));
  }
});

test('the module allocates, reuses, grows, and parses the served font', async () => {
  const ex = await loadModule();
  const a = ex.font_buffer(5000), b = ex.font_buffer(768);
  assert.ok(a !== 0 && b !== 0 && a % 16 === 0 && b % 16 === 0);
  assert.ok(b >= a + 5000 || a >= b + 768, 'blocks overlap');
  new Uint8Array(ex.memory.buffer, a, 5000).fill(0x55);
  const error = ex.font_load(a, 5000);  // frees the buffer
  const bytes = new Uint8Array(ex.memory.buffer, error);
  assert.match(new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0))), /not a PSF/);
  assert.equal(ex.font_buffer(4000), a, 'a freed block is reused');
  const big = ex.font_buffer(3 << 20);
  assert.ok(big !== 0 && big + (3 << 20) <= ex.memory.buffer.byteLength, 'the memory grows');
  assert.equal(ex.font_buffer(2 ** 31), 0, 'an impossible size gives null');

  const font = zlib.gunzipSync(fs.readFileSync(path.join(WEB_DIR, 'default8x16.psf.gz')));
  const f = ex.font_buffer(font.length);
  new Uint8Array(ex.memory.buffer, f, font.length).set(font);
  assert.equal(ex.font_load(f, font.length), 0);
});

test('the page without its font fits in 64 KiB gzipped', () => {
  const files = ['index.html', 'outward.js', 'keys.js', 'outward.wasm'];
  const sizes = files.map((f) => zlib.gzipSync(fs.readFileSync(path.join(WEB_DIR, f)), { level: 9 }).length);
  const total = sizes.reduce((a, b) => a + b, 0);
  console.log(`page size gzipped: ${files.map((f, i) => `${f} ${sizes[i]}`).join(', ')}; total ${total} bytes`);
  assert.ok(total <= 65536, `${total} bytes`);
});

test('the server gives the page with the right types and nothing outside it', async (t) => {
  const root = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'outward-serve-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  fs.mkdirSync(path.join(root, 'page'));
  fs.writeFileSync(path.join(root, 'page', 'index.html'), '<!doctype html>');
  fs.writeFileSync(path.join(root, 'page', 'm.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  fs.writeFileSync(path.join(root, 'secret.txt'), 'secret');
  fs.symlinkSync(path.join(root, 'secret.txt'), path.join(root, 'page', 'link.txt'));
  const server = await serve(path.join(root, 'page'));
  t.after(() => server.close());
  const base = `http://127.0.0.1:${server.address().port}`;
  const cases = [
    ['GET', '/', 200, 'text/html; charset=utf-8'],
    ['GET', '/m.wasm', 200, 'application/wasm'],
    ['HEAD', '/m.wasm', 200, 'application/wasm'],
    ['GET', '/missing.js', 404],
    ['GET', '/..%2Fsecret.txt', 404],
    ['GET', '/%2e%2e/secret.txt', 404],
    ['GET', '/link.txt', 404],
    ['GET', '/%E0%A4%A', 400],
    ['POST', '/', 405],
  ];
  for (const [method, url, code, type] of cases) {
    const res = await fetch(base + url, { method });
    const body = await res.text();
    assert.equal(res.status, code, `${method} ${url}`);
    if (type) assert.equal(res.headers.get('content-type'), type, `${method} ${url}`);
    assert.ok(!body.includes('secret'), `${method} ${url}`);
  }
});

// What goes wrong between a request and its answer: each is an answer, and
// the server goes on serving.
test('the server answers every failure and keeps serving', async (t) => {
  const root = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'outward-serve-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const page = path.join(root, 'page');
  fs.mkdirSync(path.join(page, 'folder'), { recursive: true });
  fs.writeFileSync(path.join(page, 'index.html'), '<!doctype html>');
  fs.writeFileSync(path.join(page, 'gone.js'), 'gone');
  fs.writeFileSync(path.join(page, 'broken.js'), 'broken');
  fs.writeFileSync(path.join(page, 'locked.js'), 'locked');
  fs.chmodSync(path.join(page, 'locked.js'), 0);
  spawnSync('mkfifo', [path.join(page, 'fifo.js')]);
  fs.symlinkSync('nowhere', path.join(page, 'dangling.js'));
  const server = await serve(page);
  t.after(() => server.close());
  const base = `http://127.0.0.1:${server.address().port}`;
  // The file vanishes after its name is resolved, before it is opened; a
  // failure the server does not foresee (here fstat) is a 500.
  const { openSync, fstatSync } = fs;
  let broken = -1;
  fs.openSync = (file, ...rest) => {
    if (file.endsWith('gone.js')) fs.rmSync(file);
    const fd = openSync(file, ...rest);
    if (file.endsWith('broken.js')) broken = fd;
    return fd;
  };
  fs.fstatSync = (fd) => {
    if (fd === broken) {
      broken = -1;  // the number is free for the next file once this one is closed
      throw new Error('injected');
    }
    return fstatSync(fd);
  };
  t.after(() => Object.assign(fs, { openSync, fstatSync }));
  const asRoot = process.getuid() === 0;  // root reads a file of mode 0
  const cases = [
    ['/gone.js', 404],
    ['/folder', 404],
    ['/folder/', 404],
    ['/fifo.js', 404],
    ['/dangling.js', 404],
    ['/broken.js', 500],
    ['/locked.js', asRoot ? 200 : 403],
    ['/', 200],
  ];
  for (const [url, code] of cases) {
    const res = await fetch(base + url);
    await res.text();
    assert.equal(res.status, code, url);
  }
});

test('the server command refuses a bad command line and a port it cannot have', async (t) => {
  const script = new URL('../../platform/web/serve.mjs', import.meta.url).pathname;
  const root = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'outward-serve-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const taken = await serve(root);
  t.after(() => taken.close());
  const cases = [
    [[], 2, 'usage: node serve.mjs DIR [PORT]'],
    [[root, 'eighty'], 2, 'usage: node serve.mjs DIR [PORT]'],
    [[root, '65536'], 2, 'usage: node serve.mjs DIR [PORT]'],
    [[path.join(root, 'missing')], 1, 'outward: cannot serve'],
    [[root, String(taken.address().port)], 1, 'EADDRINUSE'],
  ];
  for (const [args, status, says] of cases) {
    const run = spawnSync(process.execPath, [script, ...args], { encoding: 'utf8', timeout: 10000 });
    assert.equal(run.status, status, args.join(' '));
    assert.ok(run.stderr.includes(says), `${args.join(' ')}: ${run.stderr}`);
    assert.equal(run.stderr.trim().split('\n').length, 1, run.stderr);
  }
});
