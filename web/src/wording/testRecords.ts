// Builders for the wording tests: each fills every member with a plain
// default, so a test names only what it checks.
import { guideWithDefaults, stepWithDefaults, type Checked } from "../documents/documents";
import type { GuideDocument, GuideV1, StepV1 } from "../documents/schema";
import type { NamingElement } from "./element";
import type { NamingWindow } from "./naming";

export const element = (fields: Partial<NamingElement> = {}): NamingElement => ({
  controlType: "Button",
  name: "",
  automationId: "",
  helpText: "",
  ariaRole: "",
  className: "",
  frameworkId: "Win32",
  isPassword: false,
  labeledBy: null,
  ancestors: [],
  ...fields,
});

export const window = (fields: Partial<NamingWindow> = {}): NamingWindow => ({
  title: "Untitled - Notepad",
  exe: "notepad.exe",
  ...fields,
});

function checked<T>(result: Checked<T>): T {
  if (!result.ok) throw new Error(`not a valid test record: ${result.error}`);
  return result.value;
}

// Steps and guides pass the page's own check, with its defaults.
export const step = (fields: Partial<StepV1> = {}): StepV1 =>
  checked(
    stepWithDefaults({
      id: "step-1",
      sortKey: "0000000001",
      kind: "interaction",
      action: "click",
      actionText: "",
      textParts: { verb: "click", target: "", kind: "" },
      showValue: false,
      context: { app: "notepad.exe", windowTitle: "Untitled - Notepad" },
      target: null,
      media: null,
      highlight: null,
      capturedAt: "2026-01-02T03:04:05.006Z",
      updatedAt: "2026-01-02T03:04:05.006Z",
      formatVersion: 1,
      ...fields,
    }),
  );

// The sort key of the n-th step, n in decimal.
export const decimalSortKey = (n: number): string => String(n).padStart(10, "0");

// Step n: a click with a screenshot, numbered in its id, order and text.
export const click = (n: number, fields: Partial<StepV1> = {}): StepV1 =>
  step({
    id: `s${n}`,
    sortKey: decimalSortKey(n),
    actionText: `Click Button ${n}`,
    media: { id: `m${n}`, width: 8, height: 6, scale: 1, captureRect: null },
    ...fields,
  });

export const guide = (fields: Partial<GuideV1> = {}): GuideV1 =>
  checked(
    guideWithDefaults({
      id: "guide-1",
      title: "Send a report",
      createdAt: "2026-01-02T03:04:05.006Z",
      updatedAt: "2026-01-02T03:04:05.006Z",
      formatVersion: 1,
      ...fields,
    }),
  );

export const guideDocument = (steps: StepV1[], fields: Partial<GuideV1> = {}): GuideDocument => ({ guide: guide(fields), steps });
