// Builders for the recording tests: small hand-written facts, each record
// filled with plain defaults so that a test names only what it checks. Every
// fact passes the page's own fact check, as a real "recorder:fact" must.
import { factSchema, type FactEnvelope } from "../shell/schemas";

type Fields = Record<string, unknown>;

export const SESSION = "session-1";
// 2026-01-02T03:04:05.006Z
export const RECORDED_AT = 1767323045006;

export const rect = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });

export const win = (fields: Fields = {}) => ({
  title: "Untitled - Notepad",
  exe: "notepad.exe",
  pid: 10,
  frame: rect(0, 0, 1920, 1080),
  elevation: "none",
  remoteSession: false,
  ...fields,
});

export const capture = (fields: Fields = {}) => ({
  mode: "window",
  rect: rect(0, 0, 1920, 1080),
  monitor: rect(0, 0, 1920, 1080),
  scale: 1,
  width: 1920,
  height: 1080,
  image: "shot-1.webp",
  ...fields,
});

export const elementInfo = (fields: Fields = {}) => ({
  controlType: "Button",
  localizedControlType: "button",
  name: "",
  automationId: "",
  helpText: "",
  ariaRole: "",
  ariaProperties: "",
  className: "",
  frameworkId: "Win32",
  isPassword: false,
  labeledBy: null,
  bounds: null,
  sensitive: false,
  ...fields,
});

export const field = (name: string, fields: Fields = {}) => elementInfo({ controlType: "Edit", name, ...fields });

export const click = (fields: Fields = {}) => ({
  kind: "click",
  id: 1,
  tickMs: 1000,
  button: "left",
  injected: false,
  x: 960,
  y: 540,
  window: win(),
  capture: capture(),
  clickPct: { x: 50, y: 50 },
  element: elementInfo({ name: "Save" }),
  elementPct: null,
  uia: { status: "ok", ms: 5, retried: false, error: null },
  screenshotMs: 10,
  queueDelayMs: 1,
  ...fields,
});

export const input = (fields: Fields = {}) => ({
  kind: "input",
  tickMs: 1000,
  element: field("Name"),
  value: "Ada",
  withheld: null,
  window: win(),
  capture: capture(),
  elementPct: { x: 10, y: 10, w: 20, h: 5 },
  ...fields,
});

export const typing = (fields: Fields = {}) => ({
  kind: "typing",
  id: 1,
  tickMs: 1000,
  window: win(),
  capture: null,
  element: field("Name"),
  text: "Ada",
  form: "text",
  language: "plain",
  cell: null,
  approximate: false,
  checkScreenshot: false,
  ...fields,
});

export const keys = (fields: Fields = {}) => ({
  kind: "keys",
  id: 1,
  tickMs: 1000,
  window: win(),
  capture: null,
  ctrl: false,
  alt: false,
  shift: false,
  win: false,
  vkey: 65,
  key: "a",
  ...fields,
});

export const drag = (fields: Fields = {}) => ({
  kind: "drag",
  id: 2,
  of: 1,
  tickMs: 1200,
  from: "B2",
  to: "B9",
  window: win({ title: "Book1 - Excel", exe: "excel.exe" }),
  capture: capture(),
  selectionPct: null,
  ...fields,
});

export const appSwitch = (fields: Fields = {}) => ({ kind: "appSwitch", tickMs: 1000, window: win(), capture: null, ...fields });

export const manual = (fields: Fields = {}) => ({
  kind: "manual",
  id: 1,
  tickMs: 1000,
  purpose: "captureNow",
  actionText: "",
  window: win(),
  capture: capture(),
  clickPct: null,
  ...fields,
});

export const page = (fields: Fields = {}) => ({ tabId: 1, title: "Orders - Shop", origin: "https://shop.example", ...fields });

// One journal entry: the record with its sequence number (and the time it
// was journaled), checked as the page checks every fact.
export function fact(sequence: number, record: Fields, recordedAt = RECORDED_AT): FactEnvelope {
  return factSchema.parse({ sessionId: SESSION, recordedAt, sequence, record });
}
