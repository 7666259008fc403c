// The global hotkeys as the page sees them: the `hotkeys_get` answer, the
// accelerator a key press makes, the combinations other programs commonly
// use, the key caps shown for a combination, and the clash notice's memory.
import { KEY_CAPS } from "../wording/keys";
import { HOTKEY_ACTIONS, type HotkeyAction } from "./settingsFile";

export { HOTKEY_ACTIONS, type HotkeyAction };

export type HotkeyEntry = { action: HotkeyAction; keys: string | null; registered: boolean; heldByPavix: boolean };

// The application's list, in its order; entries that are not hotkeys are left out.
export function hotkeysOf(answer: unknown): HotkeyEntry[] {
  const entries: HotkeyEntry[] = [];
  for (const entry of Array.isArray(answer) ? answer : []) {
    if (typeof entry !== "object" || entry === null) continue;
    const { action, keys, registered, heldByPavix } = entry as Record<string, unknown>;
    if (!(HOTKEY_ACTIONS as readonly unknown[]).includes(action)) continue;
    entries.push({
      action: action as HotkeyAction,
      keys: typeof keys === "string" && keys !== "" ? keys : null,
      registered: registered === true,
      heldByPavix: heldByPavix === true,
    });
  }
  return entries;
}

export type KeyPress = { code: string; key: string; ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean };

const LONE_MODIFIERS = new Set(["Control", "Alt", "Shift", "Meta", "AltGraph"]);

export type PressOutcome = { kind: "pass" } | { kind: "cancel" } | { kind: "wait" } | { kind: "invalid" } | { kind: "keys"; keys: string };

// What a key press in the capture box means. The key comes from the
// physical key (`code`), so the keyboard layout does not change it.
export function readPress(press: KeyPress): PressOutcome {
  if (press.key === "Tab" && !press.ctrlKey && !press.altKey && !press.metaKey) return { kind: "pass" };
  if (press.key === "Escape") return { kind: "cancel" };
  if (LONE_MODIFIERS.has(press.key)) return { kind: "wait" };
  const key = keyOf(press.code);
  if (key === null || (!press.ctrlKey && !press.altKey)) return { kind: "invalid" };
  const parts = [press.ctrlKey && "ctrl", press.altKey && "alt", press.shiftKey && "shift", key].filter(Boolean);
  return { kind: "keys", keys: parts.join("+") };
}

function keyOf(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1]!.toLowerCase();
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1]!;
  const fkey = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (fkey) return `f${fkey[1]}`;
  return null;
}

const MODIFIER_ORDER = ["ctrl", "alt", "shift"];

// The combination lower-cased with its modifiers in order.
export function normalKeys(keys: string): string {
  const parts = keys.toLowerCase().split("+").map((part) => part.trim());
  const modifiers = MODIFIER_ORDER.filter((modifier) => parts.includes(modifier));
  const rest = parts.filter((part) => !MODIFIER_ORDER.includes(part));
  return [...modifiers, ...rest].join("+");
}

const COMMON_USES: Readonly<Record<string, string>> = {
  "ctrl+shift+r": "reloadNoCache",
  "ctrl+f5": "reloadNoCache",
  "ctrl+shift+t": "reopenTab",
  "ctrl+shift+n": "privateWindow",
  "ctrl+shift+p": "privateWindow",
  "ctrl+shift+w": "closeWindow",
  "alt+f4": "closeWindow",
  "ctrl+f4": "closeTab",
  "ctrl+shift+i": "devTools",
  "ctrl+shift+j": "devTools",
  "ctrl+shift+c": "devTools",
  "ctrl+shift+v": "pastePlain",
  "ctrl+shift+z": "redo",
  "ctrl+shift+s": "saveAs",
  "ctrl+shift+b": "bookmarksBar",
};

// How other programs commonly use a combination: the text key of its usual
// meaning, "many" for Ctrl with a letter or digit or Alt with a letter, or null.
export function commonUse(keys: string): string | "many" | null {
  const normal = normalKeys(keys);
  const use = COMMON_USES[normal];
  if (use !== undefined) return use;
  if (/^ctrl\+[a-z0-9]$/.test(normal) || /^alt\+[a-z]$/.test(normal)) return "many";
  return null;
}

// The key caps of a combination in a language: "Ctrl", "Alt", "Shift" and the key in capitals.
export function keyCaps(keys: string, language: string): string[] {
  const caps = KEY_CAPS[language] ?? {};
  return normalKeys(keys)
    .split("+")
    .map((part) => {
      const cap = part === "ctrl" ? "Ctrl" : part === "alt" ? "Alt" : part === "shift" ? "Shift" : part.toUpperCase();
      return caps[cap] ?? cap;
    });
}

export const keysText = (keys: string, language: string): string => keyCaps(keys, language).join(" + ");

// Start and stop may share one combination; no other two actions may.
export function takenBy(entries: readonly HotkeyEntry[], action: HotkeyAction, keys: string): HotkeyEntry | null {
  const normal = normalKeys(keys);
  const shares = (a: HotkeyAction, b: HotkeyAction) =>
    (a === "startRecording" && b === "stop") || (a === "stop" && b === "startRecording");
  return (
    entries.find((entry) => entry.action !== action && entry.keys !== null && normalKeys(entry.keys) === normal && !shares(action, entry.action)) ??
    null
  );
}

export const sharesStartAndStop = (entries: readonly HotkeyEntry[]): boolean => {
  const start = entries.find((entry) => entry.action === "startRecording")?.keys ?? null;
  const stop = entries.find((entry) => entry.action === "stop")?.keys ?? null;
  return start !== null && stop !== null && normalKeys(start) === normalKeys(stop);
};

// The entries another program took, and the text the clash notice remembers them by.
export function clashesOf(entries: readonly HotkeyEntry[]): { clashes: HotkeyEntry[]; memory: string } {
  const clashes = entries.filter((entry) => entry.keys !== null && !entry.registered);
  const memory = clashes
    .map((entry) => `${entry.action}=${entry.keys}`)
    .sort()
    .join(";");
  return { clashes, memory };
}
