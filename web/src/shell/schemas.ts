// Checks for every payload the application sends: events and the answers the
// bridge checks. A payload that fails never reaches a screen.
import { z } from "zod";

import { TONES } from "../documents/schema";
import { LANGUAGE_CODES } from "./languages";

// The content policy forbids eval: zod must not compile its checks at run time.
z.config({ jitless: true });

const text = (max: number) => z.string().max(max);
const count = z.number().int().min(0);
// A flag that reads as false for anything but true, absent included.
const flag = z.boolean().catch(false);

// The recording wording's languages and tones are the interface's own.
export const SUPPORTED_LANGUAGES = LANGUAGE_CODES;
export const WORDING_TONES = TONES;

export const statusSchema = z.object({
  state: z.enum(["idle", "recording", "paused", "degraded", "stopping"]),
  reason: text(2000).nullable(),
  sessionId: text(200).nullable(),
  stepCount: count,
  missedCount: count,
  otherScreenClicks: count.default(0),
  inputSource: z.enum(["rawInput", "hook"]),
  keysRecorded: flag,
  waitingForKeys: flag,
});
export type RecorderStatus = z.infer<typeof statusSchema>;

// What a window assumes before the recorder has told it anything.
export const IDLE_STATUS: RecorderStatus = {
  state: "idle",
  reason: null,
  sessionId: null,
  stepCount: 0,
  missedCount: 0,
  otherScreenClicks: 0,
  inputSource: "rawInput",
  keysRecorded: false,
  waitingForKeys: false,
};

// ---- fact records --------------------------------------------------------

const id = z.string().regex(/^[A-Za-z0-9_-]{1,128}$/);
const pxRect = z.object({ left: z.number(), top: z.number(), right: z.number(), bottom: z.number() });
const point = z.object({ x: z.number(), y: z.number() });
const box = z.object({ x: z.number(), y: z.number(), w: z.number(), h: z.number() });

const hostName = /^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*(:[0-9]{1,5})?$/;
const bracketedIpv6 = /^\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?$/;
function isOrigin(value: string): boolean {
  if (hostName.test(value) || bracketedIpv6.test(value)) return true;
  if (!/^https?:/.test(value)) return false;
  try {
    return new URL(value).origin === value;
  } catch {
    return false;
  }
}
const origin = text(300).refine(isOrigin);

const recordWindow = z.object({
  title: z.string(),
  exe: z.string().nullable(),
  pid: z.number(),
  frame: pxRect,
  elevation: z.string(),
  remoteSession: z.boolean(),
  appName: z.string().nullable().optional(),
  hostedApp: z.string().nullable().optional(),
  hostedExe: text(260).nullable().optional(),
  ownerTitle: z.string().nullable().optional(),
  shell: z.boolean().optional(),
});
export type RecordWindow = z.infer<typeof recordWindow>;

const recordCapture = z.object({
  mode: z.enum(["window", "monitor"]),
  rect: pxRect,
  monitor: pxRect,
  scale: z.number(),
  width: z.number(),
  height: z.number(),
  image: z.string().nullable(),
  notifications: z.array(box).max(50).optional(),
});

const namedControl = z.object({ controlType: z.string(), name: z.string() });
const elementInfo = z
  .object({
    controlType: z.string(),
    localizedControlType: z.string(),
    name: z.string(),
    automationId: z.string(),
    helpText: z.string(),
    ariaRole: z.string(),
    ariaProperties: z.string(),
    className: z.string(),
    frameworkId: z.string(),
    isPassword: z.boolean(),
    labeledBy: z.string().nullable(),
    bounds: pxRect.nullable(),
    ancestors: z.array(namedControl).optional(),
    parent: namedControl.nullable().optional(),
    sensitive: z.boolean(),
    filterHeader: text(2000).optional(),
    documentClass: text(256).optional(),
  })
  .transform(({ ancestors, parent, ...rest }) => ({ ...rest, ancestors: ancestors ?? (parent ? [parent] : []) }));
export type ElementInfo = z.infer<typeof elementInfo>;

const pageTarget = z.strictObject({
  tagName: text(2000).optional(),
  elementType: text(2000).optional(),
  ariaLabel: text(2000).optional(),
  innerText: text(2000).optional(),
  placeholder: text(2000).optional(),
  name: text(2000).optional(),
  labelText: text(2000).optional(),
  alt: text(2000).optional(),
  role: text(2000).optional(),
  value: text(2000).optional(),
});
export type PageTarget = z.infer<typeof pageTarget>;
const page = z.object({ tabId: z.number().int(), title: text(2000), origin: origin.nullable() });

const records = [
  z.object({
    kind: z.literal("click"),
    id: z.number(),
    tickMs: z.number(),
    button: z.enum(["left", "right", "middle"]),
    injected: z.boolean(),
    x: z.number(),
    y: z.number(),
    window: recordWindow,
    capture: recordCapture,
    clickPct: point.nullable(),
    element: elementInfo.nullable(),
    elementPct: box.nullable(),
    uia: z.object({
      status: z.enum(["ok", "timeout", "error", "skipped"]),
      ms: z.number(),
      retried: z.boolean(),
      error: z.string().nullable(),
      preRead: z.boolean().optional(),
    }),
    screenshotMs: z.number(),
    queueDelayMs: z.number(),
    page: z.object({ target: pageTarget }).optional(),
    titleBarButton: z.enum(["close", "minimise", "maximise", "restore"]).optional(),
    filterButton: z.boolean().optional(),
    windowGone: z.boolean().optional(),
    menuItems: z.array(z.object({ name: text(400), box: box.nullable() })).max(64).optional(),
    menuShowing: z.boolean().optional(),
  }),
  z.object({
    kind: z.literal("manual"),
    id: count,
    tickMs: count,
    purpose: z.enum(["captureNow", "shortcut"]),
    actionText: z.string(),
    window: recordWindow,
    capture: recordCapture,
    clickPct: point.nullable(),
  }),
  z.object({
    kind: z.literal("appSwitch"),
    tickMs: count,
    window: recordWindow,
    capture: recordCapture.nullable().optional(),
    unprompted: z.boolean().optional(),
  }),
  z.object({
    kind: z.literal("navigation"),
    tickMs: count,
    origin,
    window: recordWindow,
    id: z.number().optional(),
    capture: recordCapture.nullable().optional(),
  }),
  z.object({ kind: z.literal("double"), of: z.number(), tickMs: z.number() }),
  z.object({
    kind: z.literal("input"),
    tickMs: z.number(),
    element: elementInfo,
    value: z.string().nullable(),
    withheld: z.string().nullable(),
    id: z.number().optional(),
    window: recordWindow.optional(),
    capture: recordCapture.nullable().optional(),
    elementPct: box.nullable().optional(),
  }),
  z.object({
    kind: z.literal("drag"),
    id: z.number(),
    of: z.number(),
    tickMs: z.number(),
    from: text(40),
    to: text(40).nullable(),
    fill: z.enum(["drag", "double"]).optional(),
    window: recordWindow,
    capture: recordCapture.nullable(),
    selectionPct: box.nullable(),
    handlePct: point.nullable().optional(),
  }),
  z.object({
    kind: z.literal("draw"),
    id: z.number(),
    of: z.number(),
    tickMs: z.number(),
    element: elementInfo,
    window: recordWindow,
    capture: recordCapture.nullable(),
    fromPct: point.nullable(),
  }),
  z.object({
    kind: z.literal("command"),
    id: count,
    tickMs: count,
    window: recordWindow,
    capture: recordCapture.nullable(),
    terminal: z.string(),
    language: z.string(),
    command: z.string(),
    output: z.string().nullable(),
    outputShortened: z.boolean(),
    checkScreenshot: z.boolean(),
  }),
  z.object({
    kind: z.literal("typing"),
    id: count,
    tickMs: count,
    window: recordWindow,
    capture: recordCapture.nullable(),
    element: elementInfo.nullable(),
    text: z.string(),
    form: z.enum(["code", "text", "formula", "goTo"]),
    language: z.string(),
    cell: z.string().nullable(),
    approximate: z.boolean(),
    checkScreenshot: z.boolean(),
  }),
  z.object({
    kind: z.literal("keys"),
    id: count,
    tickMs: count,
    window: recordWindow,
    capture: recordCapture.nullable(),
    ctrl: z.boolean(),
    alt: z.boolean(),
    shift: z.boolean(),
    win: z.boolean(),
    vkey: count,
    key: z.string().nullable(),
  }),
  z.object({ kind: z.literal("missed"), count: z.number(), afterId: z.number() }),
  z.object({ kind: z.literal("touch"), count: z.number(), tickMs: z.number() }),
  z.object({ kind: z.literal("state"), state: z.string(), reason: z.string(), tickMs: z.number() }),
  z.object({
    kind: z.literal("pageClick"),
    id: count,
    tickMs: count,
    page,
    capture: z.object({
      image: z.string().regex(/^[A-Za-z0-9_-]{1,128}\.webp$/).nullable(),
      width: z.number().int().positive(),
      height: z.number().int().positive(),
      scale: z.number().positive(),
    }),
    target: pageTarget.nullable(),
    clickPct: point.nullable(),
    elementPct: box.nullable(),
  }),
  z.object({
    kind: z.literal("pageInput"),
    tickMs: count,
    page,
    target: pageTarget,
    value: text(20000).nullable(),
    withheld: z.enum(["sensitive", "off"]).nullable(),
  }),
  z.object({ kind: z.literal("pageNavigation"), tickMs: count, page, origin }),
] as const;

export const factRecordSchema = z.discriminatedUnion("kind", records);
export const factSchema = z.object({
  sessionId: id,
  recordedAt: count,
  sequence: z.number().int().min(1),
  record: factRecordSchema,
});
export type FactEnvelope = z.infer<typeof factSchema>;

// ---- steps and other payloads ---------------------------------------------

// A step made from a fact. Keys this check does not name (naming, code, …)
// are kept.
export const recordedStepSchema = z.looseObject({
  id,
  kind: z.literal("interaction"),
  textEdited: z.literal(false),
  notes: z.null(),
  altText: z.null(),
  crop: z.null(),
  block: z.null(),
  redactions: z.array(z.unknown()).length(0),
  annotations: z.array(z.unknown()).length(0),
  formatVersion: z.literal(1),
});
export type RecordedStep = z.infer<typeof recordedStepSchema>;

export const finishedSchema = z.object({ sessionId: text(200), title: text(2000), snapshot: statusSchema });
export const errorEventSchema = z.object({ code: text(100), message: text(4000) });
export const stepAddedSchema = z.object({ sessionId: text(200), step: recordedStepSchema });
export const restartedSchema = z.object({ sessionId: text(200), afterSequence: count.nullable() });
export const lockLostSchema = z.object({
  libraryId: z.string(),
  guideId: z.string(),
  lock: z.object({ name: z.string(), pc: z.string(), session: z.string(), counter: z.number(), since: z.string() }),
});
export const linkSchema = z.object({
  available: z.boolean(),
  enabled: z.boolean(),
  connected: z.array(text(20)).max(8),
  problem: text(40).nullable(),
});
export type BrowserLinkStatus = z.infer<typeof linkSchema>;
export const barPlaceSchema = z.enum(["left", "centre", "right"]).nullable();
export const preferencesSchema = z.strictObject({ displayName: text(120), libraryFolder: z.string().min(1) });
export type RecorderPreferences = z.infer<typeof preferencesSchema>;
export const recordingSettingsSchema = z.object({
  showUnnamedTyping: z.boolean(),
  wording: z.object({ language: z.enum(SUPPORTED_LANGUAGES), tone: z.enum(WORDING_TONES) }).optional(),
});
export type RecordingSettings = z.infer<typeof recordingSettingsSchema>;
