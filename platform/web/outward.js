// The page's half of the browser front end. The module runs the intro on the
// emulated machine and renders each frame; this script suspends and resumes it
// at its frame deadlines (Asyncify), copies the rendered pixels to the canvas
// with sharp 4:3 scaling, and feeds it keys. window.outward lets scripts read
// the frame count, phase and window hashes.
import { dosKey } from './keys.js';

const player = document.getElementById('player');
const screen = document.getElementById('screen');
const status = document.getElementById('status');
const fullscreen = document.getElementById('fullscreen');
const ctx = screen.getContext('2d');
const source = document.createElement('canvas');  // the frame at its own size
const sourceCtx = source.getContext('2d');
const whole = document.createElement('canvas');  // the frame at a whole multiple
const wholeCtx = whole.getContext('2d');

let ex = null;  // the module's exports
let asyncData = 0;
let wake = null;
let rewinding = false;
let drawn = false;

const ASYNCIFY_UNWINDING = 1;
const MAX_CLOCK = 4294967295;
const MAX_PASSES = 9007199254740992;

function cString(ptr) {
  const bytes = new Uint8Array(ex.memory.buffer, ptr);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

// ?clock=SECONDS&press-after=PASSES, as on the command line.
function readOptions(search) {
  const params = new URLSearchParams(search);
  const options = { clock: Math.floor(Date.now() / 1000) % (MAX_CLOCK + 1), pressAfter: -1 };
  for (const [name, key, max] of [['clock', 'clock', MAX_CLOCK], ['press-after', 'pressAfter', MAX_PASSES]]) {
    if (!params.has(name)) continue;
    const text = params.get(name);
    const value = Number(text);
    if (!/^[0-9]+$/.test(text) || value > max) {
      throw new Error(`${name} must be a whole number from 0 to ${max}, not "${text}"`);
    }
    options[key] = value;
  }
  return options;
}

// The largest 4:3 area centred in the canvas, as a CRT shows both modes.
function fitRect(outW, outH) {
  let w = outW, h = Math.round((outW * 3) / 4);
  if (h > outH) {
    h = outH;
    w = Math.round((outH * 4) / 3);
  }
  return { x: Math.floor((outW - w) / 2), y: Math.floor((outH - h) / 2), w, h };
}

// Nearest-neighbour to the largest whole multiple, then one smooth step to the
// final size: crisp pixels, all the same size.
function draw() {
  const r = fitRect(screen.width, screen.height);
  const k = Math.max(1, Math.min(Math.floor(r.w / source.width), Math.floor(r.h / source.height)));
  if (whole.width !== source.width * k || whole.height !== source.height * k) {
    whole.width = source.width * k;
    whole.height = source.height * k;
  }
  wholeCtx.imageSmoothingEnabled = false;
  wholeCtx.drawImage(source, 0, 0, whole.width, whole.height);
  ctx.imageSmoothingEnabled = whole.width !== r.w || whole.height !== r.h;
  ctx.drawImage(whole, r.x, r.y, r.w, r.h);
}

function resize() {
  const dpr = window.devicePixelRatio || 1;
  screen.width = Math.max(1, Math.round(screen.clientWidth * dpr));
  screen.height = Math.max(1, Math.round(screen.clientHeight * dpr));
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, screen.width, screen.height);
  if (drawn) draw();
}

const imports = {
  env: {
    now: () => performance.now(),
    // Blocks the module until time t: unwind now, rewind when the timer fires.
    sleep_until(t) {
      if (rewinding) {
        rewinding = false;
        ex.asyncify_stop_rewind();
        return;
      }
      wake = new Promise((resolve) => setTimeout(resolve, Math.max(0, t - performance.now())));
      asyncData = ex.async_data();
      ex.asyncify_start_unwind(asyncData);
    },
    present(ptr, width, height) {
      if (source.width !== width || source.height !== height) {
        source.width = width;
        source.height = height;
      }
      const rgba = new Uint8ClampedArray(ex.memory.buffer, ptr, width * height * 4);
      sourceCtx.putImageData(new ImageData(rgba, width, height), 0, 0);
      draw();
      drawn = true;
      if (api.onFrame) {
        try {
          api.onFrame(api);
        } catch (e) {
          console.error(e);  // a watcher's fault must not stop the module
        }
      }
    },
    // The credits text, as standard output would receive it.
    output(ptr, count) {
      api.output.push(...new Uint8Array(ex.memory.buffer, ptr, count));
    },
  },
};

async function drive() {
  for (;;) {
    ex.run();
    if (ex.asyncify_get_state() !== ASYNCIFY_UNWINDING) throw new Error('the module stopped');
    ex.asyncify_stop_unwind();
    await wake;
    rewinding = true;
    ex.asyncify_start_rewind(asyncData);
  }
}

async function fetchBytes(url, what) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${what} ${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The font file is gzipped; a server that sends it with Content-Encoding:
// gzip has had the browser unpack it already.
async function loadFont(url) {
  let data = await fetchBytes(url, 'the console font');
  if (data[0] === 0x1f && data[1] === 0x8b) {
    const unpacked = new Blob([data]).stream().pipeThrough(new DecompressionStream('gzip'));
    data = new Uint8Array(await new Response(unpacked).arrayBuffer());
  }
  const ptr = ex.font_buffer(data.length);
  if (ptr === 0) throw new Error('no memory for the console font');
  new Uint8Array(ex.memory.buffer, ptr, data.length).set(data);
  const error = ex.font_load(ptr, data.length);
  if (error !== 0) throw new Error(`cannot use the console font ${url}: ${cString(error)}`);
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    player.requestFullscreen().catch(() => {});
  }
}

function onKey(e) {
  if (e.key === 'F11') {
    e.preventDefault();
    toggleFullscreen();
    return;
  }
  if (ex === null) return;
  const code = dosKey(e, (cp) => ex.cp437(cp));
  if (code === null) return;
  if (!e.ctrlKey && !e.altKey) e.preventDefault();
  ex.key(code[0], code[1]);
}

const hex = (h) => BigInt.asUintN(64, h).toString(16).padStart(16, '0');

// For scripts and tests.
const api = {
  ready: false,
  error: null,
  output: [],
  onFrame: null,  // called after each presented frame
  get frame() { return ex ? ex.frame() : 0; },
  get phase() { return ex ? cString(ex.phase()) : 'loading'; },
  get mode() { return ex ? ex.mode() : 0; },
  // FNV-1a (64 bits, hex) of the 65,536-byte window now, and as the key read
  // at the end of the animation found it (null before).
  get windowHash() { return ex ? hex(ex.window_hash()) : null; },
  get keyWindowHash() { const h = ex ? ex.key_window_hash() : 0n; return h ? hex(h) : null; },
  dac: () => Array.from(new Uint8Array(ex.memory.buffer, ex.dac(), 768)),
  // The text screen: 25 rows of 80 [character, attribute] pairs, flattened.
  text: () => Array.from(new Uint8Array(ex.memory.buffer, ex.text(), 80 * 25 * 2)),
};
// A script run before this one (a test's init script) may set
// window.outward = {onFrame} to watch from the very first frame.
if (window.outward && typeof window.outward.onFrame === 'function') api.onFrame = window.outward.onFrame;
window.outward = api;

async function main() {
  try {
    const options = readOptions(location.search);
    // Not instantiateStreaming: that needs the server to know application/wasm.
    const { instance } = await WebAssembly.instantiate(await fetchBytes('outward.wasm', 'the module'), imports);
    ex = instance.exports;
    await loadFont('default8x16.psf.gz');
    window.addEventListener('keydown', onKey);
    ex.start(options.clock, options.pressAfter);
    api.ready = true;
    await drive();
  } catch (e) {
    api.error = e.message;
    status.textContent = `outward: ${e.message}`;
    throw e;
  }
}

fullscreen.addEventListener('click', () => {
  fullscreen.blur();
  toggleFullscreen();
});
new ResizeObserver(resize).observe(screen);
resize();
main();
