// The page's half of the browser front end. The module runs the intro on the
// emulated machine and renders each frame; this script suspends and resumes it
// at its frame deadlines (Asyncify), copies the rendered pixels to the canvas
// with sharp 4:3 scaling, and feeds it keys. After the credits a key or a click
// plays it again on a fresh instance of the module; with loop=1 the next round
// starts by itself once the credits have been held, on a clock moved on by the
// display time that passed, until Esc. window.outward lets
// scripts read the frame count, phase and window hashes.
import { dosKey } from './keys.js';

const player = document.getElementById('player');
const screen = document.getElementById('screen');
const status = document.getElementById('status');
const fullscreen = document.getElementById('fullscreen');
const again = document.getElementById('again');
const ctx = screen.getContext('2d');
const source = document.createElement('canvas');  // the frame at its own size
const sourceCtx = source.getContext('2d');
const whole = document.createElement('canvas');  // the frame at a whole multiple
const wholeCtx = whole.getContext('2d');

let compiled = null;  // the module, compiled once
let fontData = null;  // the unpacked font, loaded into each instance
let options = null;
let ex = null;  // the exports of the instance now running
let current = null;  // that instance's suspension state; an older one stops at its next wake
let ended = false;  // the credits are complete (or Esc ended a loop): a key or click plays again
let loopStart = null;  // {clock, frames}: the first round's clock, display frames since its start
let drawn = false;

const ASYNCIFY_UNWINDING = 1;
const MAX_CLOCK = 4294967295;
const MAX_PASSES = 9007199254740992;

const decoder = new TextDecoder();

function cString(ptr) {
  const bytes = new Uint8Array(ex.memory.buffer, ptr);
  return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
}

// The second scan line's brightness in percent, and the least picture height
// (2 device pixels a scan line) at which the scan lines are drawn.
const SCANLINE_LEVEL = 50;
const SCAN_LINES = 400;
const MIN_SCANLINE_ROWS = 2 * SCAN_LINES;
const MAX_HOLD = 86400;
const DEFAULT_HOLD = 5;  // seconds of credits between the rounds of a loop
const ESCAPE = 27;

// A whole number up to max, or seconds with a fraction (5, 2.5) up to a day.
const wholeNumber = (max) => ({
  valid: (text) => /^[0-9]+$/.test(text) && Number(text) <= max,
  rule: `a whole number from 0 to ${max}`,
});
const seconds = {
  valid: (text) => /^[0-9]{1,9}(\.[0-9]{1,9})?$/.test(text) && Number(text) <= MAX_HOLD,
  rule: `seconds from 0 to ${MAX_HOLD}, such as 5 or 2.5`,
};
// [name, key, what it takes, value when given without one]
const OPTIONS = [['clock', 'clock', wholeNumber(MAX_CLOCK), null],
                 ['press-after', 'pressAfter', wholeNumber(MAX_PASSES), null],
                 ['loop', 'loop', wholeNumber(1), null], ['hold', 'hold', seconds, null],
                 ['scanlines', 'scanlines', wholeNumber(100), SCANLINE_LEVEL]];
const NAMES = OPTIONS.map(([name]) => name);
const NAME_LIST = `${NAMES.slice(0, -1).join(', ')} and ${NAMES[NAMES.length - 1]}`;

// ?clock=SECONDS&press-after=PASSES&loop=1&hold=SECONDS&scanlines=LEVEL, as
// on the command line (?scanlines alone takes the default level). A bad value
// is an error; an unknown name or a repeated one is a warning, and a repeated
// one takes its last value, as the command line does.
function readOptions(search) {
  const params = new URLSearchParams(search);
  const result = { clock: null, pressAfter: -1, loop: 0, hold: null, scanlines: -1, warnings: [] };
  const unknown = [...new Set([...params.keys()].filter((name) => !NAMES.includes(name)))];
  if (unknown.length > 0) {
    const quoted = unknown.map((name) => `"${name}"`).join(', ');
    result.warnings.push(`ignored ${quoted} in the address: the page takes only ${NAME_LIST}`);
  }
  for (const [name, key, kind, bare] of OPTIONS) {
    const values = params.getAll(name);
    if (values.length === 0) continue;
    const given = values[values.length - 1];
    const text = given === '' && bare !== null ? String(bare) : given;
    if (!kind.valid(text)) throw new Error(`${name} must be ${kind.rule}, not "${text}"`);
    if (values.length > 1) result.warnings.push(`${name} is given ${values.length} times: the last, ${text}, is used`);
    result[key] = Number(text);
  }
  if (result.hold !== null && result.loop === 0) result.warnings.push('hold is for loop=1: ignored');
  return result;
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
  if (options && options.scanlines >= 0 && source.height === 200) drawScanlines(r);
}

// Each graphics line as two scan lines, the second dimmed: every output row
// under black as opaque as the part of it the second scan lines cover asks.
let scanlinesRefused = false;
function drawScanlines(r) {
  if (r.h < MIN_SCANLINE_ROWS) {
    if (!scanlinesRefused) {
      scanlinesRefused = true;
      const line = `scanlines are not applied: the picture is ${r.h} device pixels tall, ` +
        `fewer than ${MIN_SCANLINE_ROWS} (2 a scan line)`;
      api.warnings = [...api.warnings, line];
      status.textContent = api.warnings.map((w) => `outward: ${w}`).join('\n');
    }
    return;
  }
  const dim = (100 - options.scanlines) / 100;
  for (let y = 0; y < r.h; y++) {
    // Row y spans [y, y + 1) rows, [y * SCAN_LINES, (y + 1) * SCAN_LINES) in 1 / r.h scan line.
    const top = y * SCAN_LINES, bottom = (y + 1) * SCAN_LINES;
    let dimmed = 0;
    for (let k = Math.floor(top / r.h); k * r.h < bottom; k++) {
      if (k % 2 === 1) dimmed += Math.min(bottom, (k + 1) * r.h) - Math.max(top, k * r.h);
    }
    if (dimmed === 0) continue;
    ctx.fillStyle = `rgba(0,0,0,${(dim * dimmed) / SCAN_LINES})`;
    ctx.fillRect(r.x, r.y + y, r.w, 1);
  }
}

function resize() {
  const dpr = window.devicePixelRatio || 1;
  screen.width = Math.max(1, Math.round(screen.clientWidth * dpr));
  screen.height = Math.max(1, Math.round(screen.clientHeight * dpr));
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, screen.width, screen.height);
  if (drawn) draw();
}

// The imports of one instance; state is its suspension state.
function makeImports(state) {
  return {
    env: {
      now: () => performance.now(),
      // Blocks the module until time t: unwind now, rewind when the timer fires.
      sleep_until(t) {
        if (state.rewinding) {
          state.rewinding = false;
          state.ex.asyncify_stop_rewind();
          return;
        }
        state.wake = new Promise((resolve) => setTimeout(resolve, Math.max(0, t - performance.now())));
        state.data = state.ex.async_data();
        state.ex.asyncify_start_unwind(state.data);
      },
      present(ptr, width, height) {
        if (source.width !== width || source.height !== height) {
          source.width = width;
          source.height = height;
        }
        const rgba = new Uint8ClampedArray(state.ex.memory.buffer, ptr, width * height * 4);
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
        api.output.push(...new Uint8Array(state.ex.memory.buffer, ptr, count));
      },
    },
  };
}

// Runs one instance until a newer one replaces it or, in a loop, its round
// is over and the next one starts.
async function drive(state) {
  const hold = options.loop ? state.ex.frames_in(options.hold ?? DEFAULT_HOLD) : -1;
  for (;;) {
    state.ex.run(hold);
    if (state.ex.asyncify_get_state() !== ASYNCIFY_UNWINDING) {
      if (hold < 0) throw new Error('the module stopped');
      loopStart.frames += state.ex.frame();
      nextRound(state.ex.clock_after(loopStart.clock, loopStart.frames));
      return;
    }
    state.ex.asyncify_stop_unwind();
    // Checked in the same task as the suspension, so a script that sees the
    // phase end also sees the offer to play again.
    if (!ended && !options.loop && api.phase === 'end') {
      ended = true;
      again.hidden = false;
    }
    await state.wake;
    if (state !== current) return;
    state.rewinding = true;
    state.ex.asyncify_start_rewind(state.data);
  }
}

async function fetchBytes(url, what) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${what} ${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The font file is gzipped; a server that sends it with Content-Encoding:
// gzip has had the browser unpack it already.
async function fetchFont(url) {
  let data = await fetchBytes(url, 'the console font');
  if (data[0] === 0x1f && data[1] === 0x8b) {
    const unpacked = new Blob([data]).stream().pipeThrough(new DecompressionStream('gzip'));
    data = new Uint8Array(await new Response(unpacked).arrayBuffer());
  }
  return data;
}

function loadFont(data, url) {
  const ptr = ex.font_buffer(data.length);
  if (ptr === 0) throw new Error('no memory for the console font');
  new Uint8Array(ex.memory.buffer, ptr, data.length).set(data);
  const error = ex.font_load(ptr, data.length);
  if (error !== 0) throw new Error(`cannot use the console font ${url}: ${cString(error)}`);
}

// A fresh instance is a fresh machine: its memory holds the intro's data as
// built, whatever the last run changed.
async function newInstance() {
  const state = { ex: null, wake: null, data: 0, rewinding: false };
  state.ex = (await WebAssembly.instantiate(compiled, makeImports(state))).exports;
  ex = state.ex;
  current = state;
  return state;
}

// Starts a run: the clock the address gives, else the browser's, read afresh;
// or, given one, the next round of a loop on its clock.
function startRun(state, roundClock = null) {
  const clock = roundClock ?? options.clock ?? Math.floor(Date.now() / 1000) % (MAX_CLOCK + 1);
  if (roundClock === null) loopStart = { clock, frames: 0 };
  api.round = roundClock === null ? 1 : api.round + 1;
  api.looping = options.loop === 1;
  api.clock = clock;
  api.runs += 1;
  api.output = [];
  ended = false;
  again.hidden = true;
  ex.start(clock, options.pressAfter);
  return drive(state);
}

// A loop's next round, on a fresh machine like every run.
async function nextRound(clock) {
  try {
    const state = await newInstance();
    loadFont(fontData, FONT_URL);
    await startRun(state, clock);
  } catch (e) {
    fail(e);
  }
}

// Esc in a loop ends it where it is: the machine is never resumed.
function endLoop() {
  current = null;
  api.looping = false;
  ended = true;
  again.hidden = false;
}

async function playAgain() {
  if (!ended) return;
  ended = false;
  try {
    const state = await newInstance();
    loadFont(fontData, FONT_URL);
    await startRun(state);
  } catch (e) {
    fail(e);
  }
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
  if (api.looping && code[0] === ESCAPE) {
    endLoop();
    return;
  }
  // A key still held from the animation repeats: only a new press plays again.
  if (ended) {
    if (!e.repeat) playAgain();
    return;
  }
  ex.key(code[0], code[1]);
}

const hex = (h) => BigInt.asUintN(64, h).toString(16).padStart(16, '0');

// For scripts and tests.
const api = {
  ready: false,
  error: null,
  warnings: [],
  clock: null,  // the calendar time the current run reads
  runs: 0,  // runs started (each round of a loop is one), the first included
  round: 0,  // the round of the loop now playing, from 1
  looping: false,  // loop=1 and not yet ended by Esc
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

const FONT_URL = 'default8x16.psf.gz';

function fail(e) {
  api.error = e.message;
  status.className = 'error';
  status.textContent = `outward: ${e.message}`;
  throw e;
}

async function main() {
  try {
    options = readOptions(location.search);
    api.warnings = options.warnings;
    status.textContent = options.warnings.map((w) => `outward: ${w}`).join('\n');
    // Not compileStreaming: that needs the server to know application/wasm.
    compiled = await WebAssembly.compile(await fetchBytes('outward.wasm', 'the module'));
    const state = await newInstance();
    fontData = await fetchFont(FONT_URL);
    loadFont(fontData, FONT_URL);
    window.addEventListener('keydown', onKey);
    const running = startRun(state);
    api.ready = true;
    await running;
  } catch (e) {
    fail(e);
  }
}

// The controls stay visible for a while after the pointer moves.
let pointerTimer = 0;
player.addEventListener('pointermove', () => {
  player.classList.add('pointer');
  clearTimeout(pointerTimer);
  pointerTimer = setTimeout(() => player.classList.remove('pointer'), 2000);
});
document.addEventListener('fullscreenchange', () => {
  fullscreen.textContent = document.fullscreenElement ? 'Exit fullscreen' : 'Fullscreen';
});
fullscreen.addEventListener('click', (e) => {
  e.stopPropagation();
  fullscreen.blur();
  toggleFullscreen();
});
again.addEventListener('click', (e) => {
  e.stopPropagation();
  again.blur();
  playAgain();
});
player.addEventListener('click', playAgain);
new ResizeObserver(resize).observe(screen);
resize();
main();
