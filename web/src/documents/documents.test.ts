import { afterEach, describe, expect, it, vi } from "vitest";

import {
  calloutKindOfBlock,
  guideWithDefaults,
  joinCodeBlocks,
  loadedDocument,
  needsReview,
  STEP_LEFT_OUT_MESSAGE,
  stepWithDefaults,
  withWindowsLineBreaks,
} from "./documents";
import type { CodeBlock } from "./schema";

afterEach(() => vi.restoreAllMocks());

// A step as a recording makes it, before defaults; tests change what they check.
function rawStep(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: "capture-0000000001",
    sortKey: "0000000001",
    kind: "interaction",
    action: "click",
    actionText: "Click Save",
    textParts: { verb: "Click", target: "Save", kind: "button" },
    showValue: false,
    context: { app: "notepad.exe", windowTitle: "Untitled - Notepad" },
    target: { name: "Save" },
    media: { id: "m1", width: 800, height: 600, scale: 1, captureRect: [0, 0, 800, 600] },
    highlight: { shape: "circle", x: 10, y: 10, w: 5, h: 5 },
    capturedAt: "2026-01-02T03:04:05.006Z",
    updatedAt: "2026-01-02T03:04:05.006Z",
    formatVersion: 1,
    ...fields,
  };
}

function rawGuide(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: "guide-1",
    title: "Print a report",
    createdAt: "2026-01-02T03:04:05.006Z",
    updatedAt: "2026-01-02T03:04:05.006Z",
    formatVersion: 1,
    ...fields,
  };
}

const doc = (...content: unknown[]) => ({ type: "doc", content });
const link = (href: string) => doc({ type: "paragraph", content: [{ type: "text", text: "x", marks: [{ type: "link", attrs: { href } }] }] });
const area = { x: 1, y: 2, w: 3, h: 4 };
const languages = (count: number) => Object.fromEntries(Array.from({ length: count }, (_, i) => [`en-x${i}`, {}]));

describe("step with defaults", () => {
  it("fills the defaults and gives the keys in record order", () => {
    const step = stepWithDefaults({ extra: true, ...rawStep() });
    expect(step.ok).toBe(true);
    if (!step.ok) return;
    expect(step.value).toMatchObject({
      textEdited: false, notes: null, altText: null, crop: null, redactions: [], annotations: [], block: null, updatedBy: "",
    });
    expect(Object.keys(step.value)).toEqual([
      "id", "sortKey", "kind", "action", "actionText", "textParts", "showValue", "textEdited", "notes", "altText",
      "context", "target", "media", "highlight", "crop", "redactions", "annotations", "block", "capturedAt",
      "updatedAt", "updatedBy", "formatVersion",
    ]);
  });

  it.each([
    ["formatVersion 2", { formatVersion: 2 }, "This guide was made by a newer version of Pavix."],
    ["formatVersion 0", { formatVersion: 0 }, undefined],
    ["an ftp link in the notes", { notes: link("ftp://files.example.com/x") }, "Only web and email links are allowed."],
    ["notes that are not a document", { notes: { type: "paragraph" } }, "Rich text must start with a document node."],
    ["501 redactions", { redactions: Array(501).fill({ ...area, source: "manual" }) }, undefined],
    ["201 annotations", { annotations: Array(201).fill({ type: "box", ...area }) }, undefined],
    ["an upper-case sort key", { sortKey: "0000000001A" }, undefined],
    ["an id with a blank", { id: "step 1" }, undefined],
    ["an infinite highlight", { highlight: { shape: "box", x: Infinity, y: 0, w: 1, h: 1 } }, undefined],
    ["an unknown mark", { notes: doc({ type: "text", text: "x", marks: [{ type: "strike" }] }) }, undefined],
    ["a present but wrong default", { notes: "plain" }, undefined],
    ["65 translations", { translations: languages(65) }, "Too many languages."],
    ["a translation keyed by a non-language", { translations: { "not a code": {} } }, undefined],
    ["a 2001-character action text", { actionText: "x".repeat(2001) }, undefined],
  ])("fails with %s", (_what, change, message) => {
    const step = stepWithDefaults(rawStep(change));
    expect(step.ok).toBe(false);
    if (message !== undefined && !step.ok) expect(step.error).toBe(message);
  });

  it.each([
    ["a mail link", { notes: link("MAILTO:someone@example.com") }],
    ["500 redactions", { redactions: Array(500).fill({ ...area, source: "suggested" }) }],
    ["200 annotations", { annotations: Array(200).fill({ type: "arrow", from: [1, 2], to: [3, 4] }) }],
    ["a code block", { code: { text: "dir", language: "cmd", output: null, outputShortened: false } }],
    ["a block step", { kind: "block", block: { type: "tip", heading: "Tip", body: null }, target: null }],
  ])("passes with %s", (_what, change) => {
    expect(stepWithDefaults(rawStep(change)).ok).toBe(true);
  });

  it("replaces or drops unknown colours, callout kinds, code languages and namings", () => {
    const step = stepWithDefaults(
      rawStep({
        annotations: [{ type: "label", x: 1, y: 2, text: "Here", colour: "purple" }, { type: "box", ...area, colour: "red" }],
        notes: doc({ type: "callout", attrs: { kind: "danger" }, content: [] }),
        code: { text: "x", language: "cobol", output: null, outputShortened: false },
        naming: { name: "Save", kind: "gizmo", source: "element", needsReview: false },
      }),
    );
    expect(step.ok).toBe(true);
    if (!step.ok) return;
    expect(step.value.annotations).toEqual([{ type: "label", x: 1, y: 2, text: "Here" }, { type: "box", ...area, colour: "red" }]);
    expect(step.value.notes?.content?.[0]?.attrs).toEqual({ kind: "note" });
    expect(step.value.code?.language).toBe("plain");
    expect(step.value).not.toHaveProperty("naming");
  });

  it("refuses a document nested deeper than the stack instead of throwing", () => {
    let node: Record<string, unknown> = { type: "paragraph" };
    for (let i = 0; i < 20000; i++) node = { type: "listItem", content: [node] };
    expect(stepWithDefaults(rawStep({ notes: { type: "doc", content: [node] } })).ok).toBe(false);
  });
});

describe("guide with defaults", () => {
  it("fills the defaults, and a non-object counts as empty", () => {
    const guide = guideWithDefaults(rawGuide());
    expect(guide).toEqual({
      ok: true,
      value: {
        id: "guide-1", title: "Print a report", description: "", intro: null, outro: null, brandProfileId: null,
        tags: [], owner: "", reviewBy: null, createdAt: "2026-01-02T03:04:05.006Z", createdBy: "",
        updatedAt: "2026-01-02T03:04:05.006Z", updatedBy: "", formatVersion: 1,
      },
    });
    expect(guideWithDefaults("nonsense").ok).toBe(false);
  });

  it("loads with no tone when the tone is unknown", () => {
    const guide = guideWithDefaults(rawGuide({ tone: "shouty", language: "pt-BR" }));
    expect(guide.ok && guide.value).toMatchObject({ language: "pt-BR" });
    expect(guide.ok && "tone" in guide.value).toBe(false);
  });

  it.each([
    ["formatVersion 0", { formatVersion: 0 }, undefined],
    ["formatVersion 2", { formatVersion: 2 }, "This guide was made by a newer version of Pavix."],
    ["65 translation languages", { translations: languages(65) }, "Too many languages."],
    ["51 tags", { tags: Array(51).fill("tag") }, undefined],
    ["a 61-character tag", { tags: ["x".repeat(61)] }, undefined],
    ["a language that is no code", { language: "English" }, undefined],
  ])("fails with %s", (_what, change, message) => {
    const guide = guideWithDefaults(rawGuide(change));
    expect(guide.ok).toBe(false);
    if (message !== undefined && !guide.ok) expect(guide.error).toBe(message);
  });

  it("keeps 64 translation languages", () => {
    expect(guideWithDefaults(rawGuide({ translations: languages(64) })).ok).toBe(true);
  });

  it.each([
    [null, false],
    ["2026-03-01", false],
    ["2026-02-28", true],
  ])("review date %j has passed on 1 March 2026: %s", (reviewBy, passed) => {
    expect(needsReview({ reviewBy }, new Date("2026-03-01T00:30:00Z"))).toBe(passed);
  });
});

describe("loaded document", () => {
  it("sorts the steps and leaves out the ones that fail, with one console error each", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const loaded = loadedDocument({
      guide: rawGuide(),
      steps: [
        rawStep({ id: "b", sortKey: "i" }),
        rawStep({ id: "bad", formatVersion: 2 }),
        rawStep({ id: "a", sortKey: "i" }),
        rawStep({ id: "c", sortKey: "9" }),
        "junk",
      ],
    });
    expect(loaded.ok && loaded.value.steps.map((s) => s.id)).toEqual(["c", "a", "b"]);
    expect(error).toHaveBeenCalledTimes(2);
    expect(error).toHaveBeenCalledWith(STEP_LEFT_OUT_MESSAGE);
  });

  it("fails when the guide fails", () => {
    expect(loadedDocument({ guide: rawGuide({ formatVersion: 2 }), steps: [] })).toEqual({
      ok: false,
      error: "This guide was made by a newer version of Pavix.",
    });
  });
});

describe("code blocks", () => {
  const block = (fields: Partial<CodeBlock>): CodeBlock => ({ text: "", language: "plain", output: null, outputShortened: false, ...fields });

  it("joins blocks: one language or plain, outputs only where there are some", () => {
    expect(
      joinCodeBlocks([
        block({ text: "Get-Item a", language: "powershell", output: "a" }),
        block({ text: "dir", language: "cmd", output: "", outputShortened: true }),
        block({ text: "echo", language: "cmd", output: "b" }),
      ]),
    ).toEqual({ text: "Get-Item a\ndir\necho", language: "plain", output: "a\nb", outputShortened: true });
    expect(joinCodeBlocks([block({ language: "bash" }), block({ language: "bash" })])).toMatchObject({ language: "bash", output: null });
  });

  it("cuts joined text to the limit without splitting a character", () => {
    const joined = joinCodeBlocks([block({ text: "x".repeat(19998) }), block({ text: "😀😀" })]);
    expect(joined.text).toHaveLength(19999);
    expect(joined.text.endsWith("\n")).toBe(true);
  });

  it("copies with Windows line breaks", () => {
    expect(withWindowsLineBreaks("a\nb\r\nc\n")).toBe("a\r\nb\r\nc\r\n");
  });

  it.each([
    ["callout", "note"], ["tip", "tip"], ["warning", "warning"], ["alert", "important"], ["header", null], ["text", null],
  ] as const)("a %s block has callout kind %j", (type, kind) => {
    expect(calloutKindOfBlock(type)).toBe(kind);
  });
});
