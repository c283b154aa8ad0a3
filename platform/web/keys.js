// Browser keys as the PC keyboard gives them to DOS: a character with its scan
// code, or 0 and the scan code for an extended key; modifiers alone give
// nothing. toCp437 turns a Unicode code point into a code page 437 byte (-1
// when it has none).

// Scan codes by KeyboardEvent.code: runs of consecutive codes.
const RUNS = [
  [0x01, 'Escape Digit1 Digit2 Digit3 Digit4 Digit5 Digit6 Digit7 Digit8 Digit9 Digit0 Minus Equal Backspace Tab'],
  [0x10, 'KeyQ KeyW KeyE KeyR KeyT KeyY KeyU KeyI KeyO KeyP BracketLeft BracketRight Enter'],
  [0x1e, 'KeyA KeyS KeyD KeyF KeyG KeyH KeyJ KeyK KeyL Semicolon Quote Backquote'],
  [0x2b, 'Backslash KeyZ KeyX KeyC KeyV KeyB KeyN KeyM Comma Period Slash'],
  [0x37, 'NumpadMultiply'],
  [0x39, 'Space'],
  [0x47, 'Numpad7 Numpad8 Numpad9 NumpadSubtract Numpad4 Numpad5 Numpad6 NumpadAdd Numpad1 Numpad2 Numpad3 Numpad0 NumpadDecimal'],
  [0x56, 'IntlBackslash'],
];
const SCAN = new Map();
for (const [first, names] of RUNS) names.split(' ').forEach((n, i) => SCAN.set(n, first + i));
SCAN.set('NumpadEnter', 0x1c);
SCAN.set('NumpadDivide', 0x35);

// Keys that give no character: 0, then this scan code.
const EXTENDED = new Map([
  ['F1', 0x3b], ['F2', 0x3c], ['F3', 0x3d], ['F4', 0x3e], ['F5', 0x3f], ['F6', 0x40],
  ['F7', 0x41], ['F8', 0x42], ['F9', 0x43], ['F10', 0x44], ['F11', 0x85], ['F12', 0x86],
  ['Home', 0x47], ['ArrowUp', 0x48], ['PageUp', 0x49], ['ArrowLeft', 0x4b], ['ArrowRight', 0x4d],
  ['End', 0x4f], ['ArrowDown', 0x50], ['PageDown', 0x51], ['Insert', 0x52], ['Delete', 0x53],
]);

// Named keys that give a control character.
const CONTROL = new Map([['Enter', 13], ['Escape', 27], ['Backspace', 8], ['Tab', 9]]);

// e: {key, code, ctrlKey, altKey, metaKey}. Returns [character, scan] or null.
export function dosKey(e, toCp437) {
  if (e.metaKey) return null;
  const scan = SCAN.get(e.code) ?? 0;
  if (EXTENDED.has(e.key)) return [0, EXTENDED.get(e.key)];
  if (CONTROL.has(e.key)) return [CONTROL.get(e.key), scan];
  const chars = [...e.key];
  if (chars.length !== 1) return null;  // Shift, Dead, Unidentified, ...
  const cp = chars[0].codePointAt(0);
  const letter = (cp | 0x20) >= 0x61 && (cp | 0x20) <= 0x7a;
  const altGr = e.ctrlKey && e.altKey;  // how some systems report AltGr
  if (e.altKey && !altGr) return letter && scan !== 0 ? [0, scan] : null;  // Alt+letter
  if (e.ctrlKey && !altGr) return letter ? [cp & 0x1f, scan] : null;
  if (cp < 0x80) return [cp, scan];
  const ch = toCp437(cp);
  return ch > 0 ? [ch, scan] : null;
}
