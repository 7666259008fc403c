import { describe, expect, it } from "vitest";

import type { Naming } from "../documents/schema";
import { phrase, type Phrase } from "./assembly";
import { double_click_phrase, phrase_for_naming, phrase_for_saved_step, right_click_phrase, runIn, word_field_edit, word_saved_step } from "./savedSteps";
import { element, step } from "./testRecords";

const naming = (name: string, kind: Naming["kind"], source: Naming["source"]): Naming => ({ name, kind, source, needsReview: false });

describe("phrases of namings", () => {
  it.each<[Naming, Phrase]>([
    [naming("Mail", "button", "taskbar"), phrase("clickTaskbar", { name: "Mail" })],
    [naming("", "inputPanel", "window"), phrase("clickInInputPanel", {})],
    [naming("Report - Word", "other", "window"), phrase("clickIn", { title: "Report - Word" })],
    [naming("", "other", "window"), phrase("clickBare", {})],
    [naming("", "document", "element"), phrase("clickInDocument", {})],
    [naming("Save", "button", "screen"), phrase("click", { kind: "button", name: "Save" })],
  ])("%j", (n, p) => {
    expect(phrase_for_naming(n)).toEqual(p);
  });

  it.each<[Phrase, Phrase, Phrase]>([
    [phrase("click", { kind: "button", name: "Save" }), phrase("rightClick", { name: "Save" }), phrase("doubleClick", { name: "Save" })],
    [phrase("clickTaskbar", { name: "Mail" }), phrase("rightClick", { name: "Mail" }), phrase("doubleClick", { name: "Mail" })],
    [
      phrase("click", { kind: "closeButton", name: "Report" }),
      phrase("rightClick", { name: "Report" }),
      phrase("click", { kind: "closeButton", name: "Report" }),
    ],
    [phrase("clickIn", { title: "Paint" }), phrase("rightClickIn", { title: "Paint" }), phrase("doubleClickIn", { title: "Paint" })],
    [phrase("clickBare", {}), phrase("rightClickBare", {}), phrase("doubleClickBare", {})],
    [phrase("clickInDocument", {}), phrase("rightClickInDocument", {}), phrase("doubleClickInDocument", {})],
    [phrase("clickInInputPanel", {}), phrase("rightClickInInputPanel", {}), phrase("doubleClickInInputPanel", {})],
    [phrase("typeValue", { value: "x" }), phrase("typeValue", { value: "x" }), phrase("typeValue", { value: "x" })],
  ])("%j right-clicked and double-clicked", (p, right, double) => {
    expect(right_click_phrase(p)).toEqual(right);
    expect(double_click_phrase(p)).toEqual(double);
  });
});

describe("word_field_edit", () => {
  const email = element({ controlType: "Edit", labeledBy: "Email:" });

  it.each<[string | null, Parameters<typeof word_field_edit>[2], string]>([
    ["a@b.c", undefined, 'Type "a@b.c" in "Email" field'],
    [null, undefined, 'Type in "Email" field'],
    ["a@b.c", { language: "de", tone: "formal" }, "Geben Sie im Feld „Email“ den Wert „a@b.c“ ein."],
  ])("types %j (%j)", (value, wording, sentence) => {
    expect(word_field_edit(email, value, wording)).toBe(sentence);
  });

  it("words typing into an unnamed element as plain typing", () => {
    expect(word_field_edit(element({ controlType: "Pane" }), null)).toBe("Type");
  });
});

describe("phrases of saved steps", () => {
  const parts = (verb: string, target: string, kind = "", value?: string) => ({ verb, target, kind, ...(value === undefined ? {} : { value }) });
  const click = (verb: string, target: string, kind: string) => ({ action: "click", textParts: parts(verb, target, kind) });

  it.each<[string, Parameters<typeof step>[0], string | null]>([
    ["a right click on a taskbar button", click("rightClick", "Mail - 2 running windows", "taskbar"), 'Right-click "Mail"'],
    ["a double click on a close button", click("doubleClick", "Report - Word", "closeButton"), 'Close "Report - Word"'],
    ["a double click on a button", { ...click("doubleClick", "OK", "button"), target: { tagName: "BUTTON", innerText: "OK" } }, 'Double-click "OK"'],
    ["a fill down a column", click("fill", "A1:A9", "cells"), 'Fill "A1" down to "A9"'],
    ["a fill across", click("fill", "A1:C1", "cells"), 'Fill "A1" to "C1"'],
    ["a fill of a column", click("fill", "A1", "cells"), 'Fill "A1" down the column'],
    ["a selected range", click("selectRange", "A1:C3", "cells"), 'Select "A1:C3"'],
    ["a drawing", click("draw", "Canvas", "canvas"), "Draw on the canvas"],
    [
      "typing with its value hidden",
      { action: "input", showValue: false, textParts: parts("input", "Name", "field", "Berlin"), target: { tagName: "INPUT", labelText: "Name" } },
      'Type in "Name" field',
    ],
    [
      "typing with its value shown",
      { action: "input", showValue: true, textParts: parts("input", "Name", "field", "Berlin"), target: { tagName: "INPUT", labelText: "Name" } },
      'Type "Berlin" in "Name" field',
    ],
    ["typing into a document", { action: "input", showValue: true, textParts: parts("Type", "", "document", "Hi") }, 'Type "Hi" in the document'],
    ["typing into a described nothing", { action: "input", showValue: true, textParts: parts("input", "", "field", "Hi"), target: { tagName: "DIV" } }, 'Type "Hi"'],
    ["typing into an empty target", { action: "input", showValue: true, textParts: parts("input", "", "field", "Hi"), target: {} }, 'Type "Hi"'],
    ["typing without a target or value", { action: "input", showValue: true, textParts: parts("input", "", "field") }, "Type"],
    ["a key press", { action: "keypress", textParts: parts("Press", "Ctrl + G", "shortcut"), context: { app: "EXCEL.EXE", windowTitle: "" } }, 'Press "Ctrl + G" (Go To)'],
    ["a key press without keys", { action: "keypress", textParts: parts("Press", "", "shortcut") }, null],
    ["a navigation", { action: "navigation", textParts: parts("navigation", "example.com", "website") }, 'Go to "example.com"'],
    ["a go-to cell", { action: "goToCell", textParts: parts("goTo", "B7", "cell") }, 'Go to cell "B7"'],
    ["an app switch", { action: "appswitch", textParts: parts("appswitch", "Excel", "application") }, 'Open "Excel"'],
    ["an app switch without an app", { action: "appswitch", textParts: parts("appswitch", "", "application") }, null],
    ["a command in a terminal", { action: "command", code: { text: "dir", language: "cmd", output: null, outputShortened: false } }, "Run in Command Prompt"],
    ["a command in Python", { action: "command", code: { text: "x", language: "python", output: null, outputShortened: false } }, "Run in the terminal"],
    ["a formula in a cell", { action: "formula", textParts: parts("Type", " C3 ", "formula") }, "Type the formula in cell C3"],
    ["a formula in the selected cell", { action: "formula", textParts: parts("Type", " ", "formula") }, "Type the formula in the selected cell"],
    ["code", { action: "code" }, "Type this code"],
    ["a missed-clicks warning", { action: "manual", textParts: parts("manual", "missed", "warning", "2") }, "2 clicks missed here"],
    [
      "a missed-clicks warning whose count was lost",
      { action: "manual", actionText: "3 clicks missed here", textParts: parts("manual", "missed", "warning") },
      "3 clicks missed here",
    ],
    [
      "a touch warning whose count is zero",
      { action: "manual", actionText: "Touch (1 report)", textParts: parts("manual", "touch", "warning", "0") },
      "Touch or pen activity may not have been recorded (1 report)",
    ],
    ["a warning without any count", { action: "manual", actionText: "Clicks missed", textParts: parts("manual", "missed", "warning", "x") }, "0 clicks missed here"],
    ["a captured screen", { action: "manual", textParts: parts("manual", "Paint", "screenshot") }, "Capture this screen"],
    ["another manual step", { action: "manual", textParts: parts("manual", "x", "note") }, null],
    ["a block", { kind: "block", action: "click", textParts: parts("click", "Save", "button") }, null],
    ["an unknown action", { action: "scroll" }, null],
  ])("%s", (_, fields, sentence) => {
    expect(word_saved_step(step(fields), "en", "casual")).toBe(sentence);
  });

  it("words the command phrase by its code language", () => {
    expect(runIn("bash")).toEqual(phrase("runIn", { terminal: "bash" }));
    expect(runIn("sql")).toEqual(phrase("runIn", { terminal: null }));
    expect(phrase_for_saved_step(step({ action: "command" }))).toEqual(phrase("runIn", { terminal: null }));
  });
});
