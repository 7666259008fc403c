import { describe, expect, it } from "vitest";

import { stepWithDefaults } from "../documents/documents";
import type { StepV1 } from "../documents/schema";
import { DEFAULT_WORDING } from "../wording/phraseBook";
import { boxHighlight, keyCombinationText, programName, stepFromFact, type StepSettings } from "./stepFromFact";
import * as f from "./testFacts";

const HIDE_UNNAMED: StepSettings = { showUnnamedTyping: false };

function stepOf(record: Record<string, unknown>, settings = HIDE_UNNAMED, sequence = 1): StepV1 {
  const step = stepFromFact(f.fact(sequence, record), DEFAULT_WORDING, settings);
  if (!step) throw new Error("the fact made no step");
  return step;
}

// What most rows check: the words of the step.
const words = (step: StepV1) => ({
  action: step.action,
  actionText: step.actionText,
  textParts: step.textParts,
  target: step.target,
  review: step.reviewRequired ?? false,
});

describe("the recorded step", () => {
  it("fills every member from the fact and passes the step document check", () => {
    const step = stepOf(f.click({ capture: f.capture({ image: "Shot-7.WEBP", notifications: [{ x: 90, y: 90, w: 9, h: 9 }] }) }), HIDE_UNNAMED, 35);
    expect(step).toEqual({
      id: "capture-35",
      sortKey: "000000000z",
      kind: "interaction",
      action: "click",
      actionText: 'Click "Save"',
      textParts: { verb: "click", target: "Save", kind: "button" },
      showValue: false,
      textEdited: false,
      notes: null,
      altText: null,
      context: { app: "notepad.exe", windowTitle: "Untitled - Notepad" },
      target: { tagName: "BUTTON", innerText: "Save" },
      media: {
        id: "Shot-7",
        width: 1920,
        height: 1080,
        scale: 1,
        captureRect: [0, 0, 1920, 1080],
        notifications: [{ x: 90, y: 90, w: 9, h: 9 }],
      },
      highlight: { shape: "circle", x: 48.45, y: 47.244, w: 3.1, h: 5.511 },
      crop: null,
      redactions: [],
      annotations: [],
      block: null,
      capturedAt: "2026-01-02T03:04:05.006Z",
      updatedAt: "2026-01-02T03:04:05.006Z",
      updatedBy: "",
      formatVersion: 1,
      naming: { name: "Save", kind: "button", source: "element", needsReview: false },
    });
    expect(stepWithDefaults(step)).toEqual({ ok: true, value: step });
  });

  it.each([
    [35, "capture-35", "000000000z"],
    [36, "capture-36", "0000000010"],
    [1, "capture-1", "0000000001"],
  ])("sequence %i gives %s at %s", (sequence, id, sortKey) => {
    expect(stepOf(f.click(), HIDE_UNNAMED, sequence)).toMatchObject({ id, sortKey });
  });

  it.each([
    ["a picture of no size", { width: 0, height: 1080 }, { x: 48.45, y: 48.45, w: 3.1, h: 3.1 }],
    ["a tall picture", { width: 1000, height: 2000 }, { x: 48.45, y: 49.225, w: 3.1, h: 1.55 }],
  ])("rounds the click circle on %s", (_, size, circle) => {
    expect(stepOf(f.click({ capture: f.capture(size) })).highlight).toEqual({ shape: "circle", ...circle });
  });

  it.each([
    [{ x: 99.8, y: 0.2, w: 5, h: 5 }, { x: 99.4, y: 0, w: 0.6, h: 5.8 }],
    [{ x: 10, y: 20, w: 30, h: 40 }, { x: 9.6, y: 19.6, w: 30.8, h: 40.8 }],
  ])("pads the box %j and keeps it on the picture", (box, padded) => {
    expect(boxHighlight(box)).toEqual({ shape: "box", ...padded });
  });

  it("has no picture without a stored image, and no notifications member without one", () => {
    expect(stepOf(f.click({ capture: f.capture({ image: null }) })).media).toBeNull();
    expect(stepOf(f.click()).media).not.toHaveProperty("notifications");
  });

  it("cuts a long title to 2,000 units, never between the halves of an emoji", () => {
    const long = stepOf(f.click({ window: f.win({ title: "t".repeat(2001) }) }));
    expect(long.context.windowTitle).toHaveLength(2000);
    // 1,999 units, then an emoji whose two halves are units 2,000 and 2,001.
    const split = stepOf(f.manual({ window: f.win({ title: `${"t".repeat(1999)}😀 end` }) }));
    expect(split.context.windowTitle).toBe("t".repeat(1999));
    expect(split.textParts.target).toBe("t".repeat(1999));
    expect(() => JSON.parse(JSON.stringify(split))).not.toThrow();
    expect(stepWithDefaults(split).ok).toBe(true);
  });
});

describe("clicks and drags", () => {
  const closeButton = { titleBarButton: "close", element: f.elementInfo({ name: "Close" }) };
  const shopButton = { tagName: "BUTTON", innerText: "Pay now" };

  it.each<[string, Record<string, unknown>, ReturnType<typeof words>]>([
    [
      "a named button",
      f.click(),
      {
        action: "click",
        actionText: 'Click "Save"',
        textParts: { verb: "click", target: "Save", kind: "button" },
        target: { tagName: "BUTTON", innerText: "Save" },
        review: false,
      },
    ],
    [
      "a right click on a title-bar button",
      f.click({ ...closeButton, button: "right" }),
      {
        action: "click",
        actionText: 'Right-click "Untitled - Notepad"',
        textParts: { verb: "rightClick", target: "Untitled - Notepad", kind: "closeButton" },
        target: { tagName: "BUTTON", innerText: "Close" },
        review: false,
      },
    ],
    [
      "a page element in the browser",
      f.click({ page: { target: shopButton }, window: f.win({ title: "Shop - Chrome", exe: "chrome.exe" }) }),
      {
        action: "click",
        actionText: 'Click "Pay now"',
        textParts: { verb: "click", target: "Pay now", kind: "button" },
        target: shopButton,
        review: false,
      },
    ],
    [
      "an unnamed pane, by its window",
      f.click({ element: f.elementInfo({ controlType: "Pane" }) }),
      {
        action: "click",
        actionText: 'Click in "Untitled - Notepad"',
        textParts: { verb: "click", target: "Untitled - Notepad", kind: "pane" },
        target: { tagName: "DIV" },
        review: true,
      },
    ],
    [
      "the input panel",
      f.click({ window: f.win({ exe: "TextInputHost.exe" }) }),
      {
        action: "click",
        actionText: "Click in the input panel",
        textParts: { verb: "click", target: "", kind: "inputPanel" },
        target: null,
        review: true,
      },
    ],
    [
      "a fill handle dragged from B2 with no end",
      f.drag({ fill: "drag", to: null }),
      {
        action: "click",
        actionText: 'Fill "B2" down the column',
        textParts: { verb: "fill", target: "B2", kind: "cells" },
        target: { tagName: "TD", role: "gridcell", labelText: "B2" },
        review: true,
      },
    ],
    [
      "a fill handle dragged from B2 to B9",
      f.drag({ fill: "drag" }),
      {
        action: "click",
        actionText: 'Fill "B2" down to "B9"',
        textParts: { verb: "fill", target: "B2:B9", kind: "cells" },
        target: { tagName: "TD", role: "gridcell", labelText: "B2:B9" },
        review: false,
      },
    ],
    [
      "a selection drag",
      f.drag(),
      {
        action: "click",
        actionText: 'Select "B2:B9"',
        textParts: { verb: "selectRange", target: "B2:B9", kind: "cells" },
        target: { tagName: "TD", role: "gridcell", labelText: "B2:B9" },
        review: false,
      },
    ],
    [
      "a drawing",
      {
        kind: "draw",
        id: 2,
        of: 1,
        tickMs: 1,
        element: f.elementInfo({ controlType: "Image", name: "Canvas" }),
        window: f.win(),
        capture: f.capture(),
        fromPct: { x: 50, y: 50 },
      },
      {
        action: "click",
        actionText: "Draw on the canvas",
        textParts: { verb: "draw", target: "Canvas", kind: "canvas" },
        target: { tagName: "IMG", alt: "Canvas" },
        review: false,
      },
    ],
  ])("%s", (_, record, expected) => {
    expect(words(stepOf(record))).toEqual(expected);
  });

  it("marks where a drag ended: the selection box, else the fill handle", () => {
    expect(stepOf(f.drag({ selectionPct: { x: 10, y: 10, w: 5, h: 20 } })).highlight).toEqual({ shape: "box", x: 9.6, y: 9.6, w: 5.8, h: 20.8 });
    expect(stepOf(f.drag({ fill: "double", handlePct: { x: 50, y: 50 } })).highlight).toMatchObject({ shape: "circle", x: 48.45 });
    expect(stepOf(f.drag({ fill: "double", handlePct: { x: 50, y: 50 }, capture: null })).highlight).toBeNull();
  });
});

describe("typing, switching and other facts", () => {
  const doc = f.elementInfo({ controlType: "Document", className: "_WwG" });
  const word = f.win({ title: "Report - Word", exe: "WINWORD.EXE" });

  it.each<[string, Record<string, unknown>, StepSettings, ReturnType<typeof words> & { value?: string; showValue?: boolean }]>([
    [
      "input with a value",
      f.input(),
      HIDE_UNNAMED,
      {
        action: "input",
        actionText: 'Type "Ada" in "Name" field',
        textParts: { verb: "input", target: "Name", kind: "field", value: "Ada" },
        target: { tagName: "INPUT", elementType: "text", labelText: "Name" },
        review: false,
        showValue: true,
      },
    ],
    [
      "input of a withheld value",
      f.input({ value: null, withheld: "password", element: f.field("Password", { labeledBy: "Password:" }) }),
      HIDE_UNNAMED,
      {
        action: "input",
        actionText: 'Type in "Password" field',
        textParts: { verb: "input", target: "Password:", kind: "field" },
        target: { tagName: "INPUT", elementType: "text", labelText: "Password:" },
        review: false,
        showValue: false,
      },
    ],
    [
      "typing into a named field",
      f.typing(),
      HIDE_UNNAMED,
      {
        action: "input",
        actionText: 'Type "Ada" in "Name" field',
        textParts: { verb: "Type", target: "Name", kind: "field", value: "Ada" },
        target: { tagName: "INPUT", elementType: "text", labelText: "Name" },
        review: false,
        showValue: true,
      },
    ],
    [
      "typing into an unnamed field",
      f.typing({ element: f.field(""), checkScreenshot: true }),
      HIDE_UNNAMED,
      {
        action: "input",
        actionText: "Type",
        textParts: { verb: "Type", target: "", kind: "field", value: "Ada" },
        target: { tagName: "INPUT", elementType: "text" },
        review: true,
        showValue: false,
      },
    ],
    [
      "typing into an unnamed field, shown by choice",
      f.typing({ element: f.field("") }),
      { showUnnamedTyping: true },
      {
        action: "input",
        actionText: 'Type "Ada"',
        textParts: { verb: "Type", target: "", kind: "field", value: "Ada" },
        target: { tagName: "INPUT", elementType: "text" },
        review: false,
        showValue: true,
      },
    ],
    [
      "typing into a Word document",
      f.typing({ element: { ...doc, name: "Page 1 content" }, window: word, text: "Dear Ada" }),
      HIDE_UNNAMED,
      {
        action: "input",
        actionText: 'Type "Dear Ada" in the document',
        textParts: { verb: "Type", target: "Page 1 content", kind: "document", value: "Dear Ada" },
        target: { tagName: "DIV", innerText: "Page 1 content" },
        review: false,
        showValue: true,
      },
    ],
    [
      "typing into an unnamed Word document",
      f.typing({ element: doc, window: word, text: "Dear Ada" }),
      HIDE_UNNAMED,
      {
        action: "input",
        actionText: "Type in the document",
        textParts: { verb: "Type", target: "", kind: "document", value: "Dear Ada" },
        target: { tagName: "DIV" },
        review: false,
        showValue: false,
      },
    ],
    [
      "approximate typing into a cell",
      f.typing({ element: null, cell: "C4", approximate: true }),
      HIDE_UNNAMED,
      {
        action: "input",
        actionText: 'Type "Ada" in cell C4',
        textParts: { verb: "Type", target: "C4", kind: "cell", value: "Ada" },
        target: { tagName: "TD", role: "gridcell", labelText: "C4", approximate: true },
        review: true,
        showValue: true,
      },
    ],
    [
      "going to a cell",
      f.typing({ form: "goTo", cell: "D7", text: "D7" }),
      HIDE_UNNAMED,
      {
        action: "goToCell",
        actionText: 'Go to cell "D7"',
        textParts: { verb: "goTo", target: "D7", kind: "cell" },
        target: { tagName: "TD", role: "gridcell", labelText: "D7" },
        review: false,
      },
    ],
    [
      "a formula",
      f.typing({ form: "formula", cell: " C4 ", text: "=SUM(A1:A3)", approximate: true }),
      HIDE_UNNAMED,
      {
        action: "formula",
        actionText: "Type the formula in cell C4",
        textParts: { verb: "Type", target: " C4 ", kind: "formula" },
        target: null,
        review: true,
      },
    ],
    [
      "code",
      f.typing({ form: "code", text: "print(1)", language: "python" }),
      HIDE_UNNAMED,
      { action: "code", actionText: "Type this code", textParts: { verb: "Type", target: "", kind: "code" }, target: null, review: false },
    ],
    [
      "a missed-clicks warning",
      { kind: "missed", count: 3, afterId: 7 },
      HIDE_UNNAMED,
      {
        action: "manual",
        actionText: "3 clicks missed here",
        textParts: { verb: "manual", target: "missed", kind: "warning", value: "3" },
        target: null,
        review: true,
      },
    ],
    [
      "a touch warning",
      { kind: "touch", count: 1, tickMs: 5 },
      HIDE_UNNAMED,
      {
        action: "manual",
        actionText: "Touch or pen activity may not have been recorded (1 report)",
        textParts: { verb: "manual", target: "touch", kind: "warning", value: "1" },
        target: null,
        review: true,
      },
    ],
    [
      "navigation",
      { kind: "navigation", tickMs: 5, origin: "https://shop.example", window: f.win() },
      HIDE_UNNAMED,
      {
        action: "navigation",
        actionText: 'Go to "https://shop.example"',
        textParts: { verb: "navigation", target: "https://shop.example", kind: "website" },
        target: "https://shop.example",
        review: false,
      },
    ],
    [
      "a command in the Command Prompt",
      {
        kind: "command",
        id: 1,
        tickMs: 5,
        window: f.win(),
        capture: null,
        terminal: "cmd",
        language: "cmd",
        command: "dir",
        output: "x",
        outputShortened: false,
        checkScreenshot: true,
      },
      HIDE_UNNAMED,
      {
        action: "command",
        actionText: "Run in Command Prompt",
        textParts: { verb: "Run", target: "Command Prompt", kind: "terminal" },
        target: null,
        review: true,
      },
    ],
    [
      "a command in a language not known",
      {
        kind: "command",
        id: 1,
        tickMs: 5,
        window: f.win(),
        capture: null,
        terminal: "x",
        language: "cobol",
        command: "RUN",
        output: null,
        outputShortened: false,
        checkScreenshot: false,
      },
      HIDE_UNNAMED,
      {
        action: "command",
        actionText: "Run in the terminal",
        textParts: { verb: "Run", target: "terminal", kind: "terminal" },
        target: null,
        review: false,
      },
    ],
    [
      "a key press",
      f.keys({ ctrl: true, vkey: 83, key: "s" }),
      HIDE_UNNAMED,
      {
        action: "keypress",
        actionText: 'Press "Ctrl + S" (Save)',
        textParts: { verb: "Press", target: "Ctrl + S", kind: "shortcut" },
        target: null,
        review: false,
      },
    ],
    [
      "a screenshot taken now",
      f.manual(),
      HIDE_UNNAMED,
      {
        action: "manual",
        actionText: "Capture this screen",
        textParts: { verb: "manual", target: "Untitled - Notepad", kind: "screenshot" },
        target: null,
        review: false,
      },
    ],
  ])("%s", (_, record, settings, expected) => {
    const step = stepOf(record, settings);
    const { showValue, ...rest } = expected;
    expect(words(step)).toEqual(rest);
    if (showValue !== undefined) expect(step.showValue).toBe(showValue);
  });

  it("keeps the code of commands, formulas and code", () => {
    const command = {
      kind: "command",
      id: 1,
      tickMs: 5,
      window: f.win(),
      capture: null,
      terminal: "t",
      language: "cobol",
      command: "RUN",
      output: "ok",
      outputShortened: true,
      checkScreenshot: false,
    };
    expect(stepOf(command).code).toEqual({ text: "RUN", language: "plain", output: "ok", outputShortened: true });
    expect(stepOf(f.typing({ form: "formula", text: "=SUM(A1:A3)" })).code).toEqual({ text: "=SUM(A1:A3)", language: "excel", output: null, outputShortened: false });
    expect(stepOf(f.typing({ form: "code", text: "print(1)", language: "python" })).code?.language).toBe("python");
    expect(stepOf(f.typing({ form: "formula", cell: null, text: "=1" })).actionText).toBe("Type the formula in the selected cell");
  });

  it.each([
    ["a capture with a picture", {}, { media: { id: "shot-1" }, highlight: { shape: "box", x: 9.6 }, context: { app: "notepad.exe", windowTitle: "Untitled - Notepad" } }],
    ["no capture", { capture: null }, { media: null, highlight: null, context: { app: null, windowTitle: "" } }],
    ["a capture without a picture", { capture: { ...f.capture(), image: null } }, { media: null, highlight: null, context: { app: null, windowTitle: "" } }],
    ["a picture but no window", { window: undefined }, { media: { id: "shot-1" }, context: { app: null, windowTitle: "" } }],
  ])("gives input the field's picture, highlight and window only with %s", (_, fields, expected) => {
    expect(stepOf(f.input(fields))).toMatchObject(expected);
  });

  it.each([
    ["a frame-hosted app by its hosted name", { exe: "ApplicationFrameHost.exe", hostedApp: " Calculator ", title: "Calc" }, "Calculator"],
    ["a frame-hosted app without one, by its title", { exe: "applicationframehost.exe", title: "Photos \u200E– Holiday.jpg" }, "Holiday.jpg"],
    ["a program's own name", { appName: "Microsoft Word", title: "Report – Word" }, "Microsoft Word"],
    ["the title's last part", { title: "Report – Word" }, "Word"],
    ["a title of one part", { title: "Calculator" }, "Calculator"],
    ["a title dash without space after", { title: "Q3 -draft" }, "Q3 -draft"],
    ["the program file", { title: " ", exe: "Paint.EXE" }, "Paint"],
  ])("names %s", (_, window, name) => {
    expect(programName(f.win(window))).toBe(name);
    expect(stepOf(f.appSwitch({ window: f.win(window) })).actionText).toBe(`Open "${name}"`);
  });

  it("opens an application without a name, and marks a switch nobody asked for", () => {
    const step = stepOf(f.appSwitch({ window: f.win({ title: "", exe: null }), unprompted: true }));
    expect(words(step)).toEqual({
      action: "appswitch",
      actionText: 'Open "application"',
      textParts: { verb: "appswitch", target: "application", kind: "application" },
      target: null,
      review: true,
    });
  });

  it.each([
    [{ ctrl: true, shift: true, vkey: 186, key: "ö" }, "Ctrl + Shift + Ö"],
    [{ ctrl: true, vkey: 219, key: "ß" }, "Ctrl + ß"],
    [{ ctrl: true, shift: true, vkey: 186, key: null }, "Ctrl + Shift + Key 186"],
    [{ ctrl: true, vkey: 186, key: "  " }, "Ctrl + Key 186"],
    [{ vkey: 96, key: "0" }, "Num 0"],
    [{ vkey: 135, key: null }, "F24"],
    [{ alt: true, win: true, shift: true, ctrl: true, vkey: 46, key: null }, "Ctrl + Alt + Shift + Win + Delete"],
    [{ win: true, vkey: 49, key: "!" }, "Win + 1"],
    [{ vkey: 27, key: null }, "Esc"],
  ])("keys %j read %s", (pressed, text) => {
    expect(keyCombinationText({ ctrl: false, alt: false, shift: false, win: false, ...pressed })).toBe(text);
  });
});

describe("page facts and facts that make no step", () => {
  const target = { tagName: "INPUT", elementType: "text", labelText: "Email" };

  it("words a click, an input and a navigation reported by the browser", () => {
    const click = stepOf({
      kind: "pageClick",
      id: 1,
      tickMs: 1,
      page: f.page(),
      capture: { image: "page-1.webp", width: 1000, height: 500, scale: 1 },
      target: { tagName: "A", innerText: "Orders" },
      clickPct: { x: 50, y: 50 },
      elementPct: null,
    });
    expect(click).toMatchObject({
      action: "click",
      actionText: 'Click "Orders"',
      textParts: { verb: "click", target: "Orders", kind: "a" },
      context: { app: null, windowTitle: "Orders - Shop" },
      media: { id: "page-1", width: 1000, height: 500, scale: 1, captureRect: null },
      highlight: { shape: "circle", x: 48.45, y: 46.9, w: 3.1, h: 6.2 },
      naming: { name: "Orders", kind: "link", source: "page", needsReview: false },
    });
    const untargeted = stepOf({
      kind: "pageClick",
      id: 1,
      tickMs: 1,
      page: f.page({ title: " Orders " }),
      capture: { image: null, width: 1, height: 1, scale: 1 },
      target: null,
      clickPct: null,
      elementPct: null,
    });
    expect(words(untargeted)).toEqual({
      action: "click",
      actionText: 'Click in "Orders"',
      textParts: { verb: "click", target: "Orders", kind: "page" },
      target: null,
      review: true,
    });

    const typed = stepOf({ kind: "pageInput", tickMs: 1, page: f.page(), target, value: "a@b.c", withheld: null });
    expect(words(typed)).toEqual({
      action: "input",
      actionText: 'Type "a@b.c" in "Email" field',
      textParts: { verb: "input", target: "Email", kind: "field", value: "a@b.c" },
      target,
      review: false,
    });
    expect(typed.showValue).toBe(true);
    expect(stepOf({ kind: "pageInput", tickMs: 1, page: f.page(), target: { tagName: "DIV" }, value: null, withheld: "off" }).actionText).toBe("Type");

    const went = stepOf({ kind: "pageNavigation", tickMs: 1, page: f.page(), origin: "shop.example" });
    expect(words(went)).toEqual({
      action: "navigation",
      actionText: 'Go to "shop.example"',
      textParts: { verb: "navigation", target: "shop.example", kind: "website" },
      target: "shop.example",
      review: false,
    });
  });

  it.each([
    ["a double click", { kind: "double", of: 1, tickMs: 5 }],
    ["a state change", { kind: "state", state: "elevatedWindow", reason: "Admin", tickMs: 5 }],
    ["a shortcut fact", f.manual({ purpose: "shortcut" })],
  ])("%s makes no step", (_, record) => {
    expect(stepFromFact(f.fact(1, record), DEFAULT_WORDING, HIDE_UNNAMED)).toBeNull();
  });

  it("words in the recording's language and tone", () => {
    expect(stepFromFact(f.fact(1, f.click()), { language: "en", tone: "plain" }, HIDE_UNNAMED)?.actionText).toBe('Select the "Save" button');
  });
});
