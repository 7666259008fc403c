import { describe, expect, it } from "vitest";

import { phrase, word_phrase } from "./assembly";
import { step } from "./testRecords";
import { hide_typed_value, shows_typed_value, visible_step_text } from "./typedValues";

const typed = (value: string) => word_phrase(phrase("typeValueInField", { value, field: "Name" }), "en", "casual");
const thirty = "Customer number 12345 67890 xy";

describe("hide_typed_value", () => {
  it.each<[string, string, string | null, string]>([
    ["the value", typed("Berlin office"), "Berlin office", 'Type "…" in "Name" field'],
    ["in another case and spacing", 'Type "BERLIN \n office" in "Name" field', " berlin office ", 'Type "…" in "Name" field'],
    ["every occurrence", "Berlin, Berlin", "berlin", "…, …"],
    ["not inside a longer word", 'Type "Berliner" in "City" field', "Berlin", 'Type "Berliner" in "City" field'],
    ["not at the end of a longer word", "WestBerlin", "Berlin", "WestBerlin"],
    ["a value with pattern characters", 'Type "a+b (c)" in "X" field', "a+b (c)", 'Type "…" in "X" field'],
    ["a long value up to the next quotation mark", 'Type "Customer number 1234 and more" in "Name" field', thirty, 'Type "…" in "Name" field'],
    ["a long value up to the end of the line", "Typed Customer number 1234 and\nmore", thirty, "Typed …\nmore"],
    ["a long value's start up to a German quotation mark", "Tippen Sie „Customer number 12345 6“ ein", thirty, "Tippen Sie „…“ ein"],
    ["not a short value's start", 'Type "Customer number 1" in "Name" field', "Customer number 12345", 'Type "Customer number 1" in "Name" field'],
    ["a cut value", typed("v".repeat(100)), "v".repeat(100), 'Type "…" in "Name" field'],
    // Only the cut form, not the rest of the line; the cut never halves the emoji at unit 80.
    ["a cut value before other words", `Typed ${"v".repeat(79)}... here`, `${"v".repeat(79)}😀 and so on`, "Typed … here"],
    ["no value", typed("Berlin"), null, 'Type "Berlin" in "Name" field'],
    ["a blank value", typed(" "), "  ", 'Type " " in "Name" field'],
  ])("hides %s", (_, text, value, hidden) => {
    expect(hide_typed_value(text, value)).toBe(hidden);
  });
});

describe("a step's typed value", () => {
  const typing = (showValue: boolean, actionText = typed("Berlin"), value: string | undefined = "Berlin") =>
    step({ action: "input", actionText, showValue, textParts: { verb: "input", target: "Name", kind: "field", ...(value === undefined ? {} : { value }) } });

  it("is shown only by a step that shows it", () => {
    expect(visible_step_text(typing(true))).toBe('Type "Berlin" in "Name" field');
    expect(visible_step_text(typing(false))).toBe('Type "…" in "Name" field');
    expect(visible_step_text(typing(false, "Type", undefined))).toBe("Type");
  });

  it.each<[string, ReturnType<typeof step>, boolean]>([
    ["holds its value", typing(false), true],
    ["holds no value after an edit", typing(false, 'Type in "Name" field'), false],
    ["has no value", typing(true, "Type", undefined), false],
  ])("a sentence that %s", (_, s, shows) => {
    expect(shows_typed_value(s)).toBe(shows);
  });
});
