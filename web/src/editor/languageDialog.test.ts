import { describe, expect, it } from "vitest";

import { Translation } from "../i18n/translation";
import { rewording_preview } from "../wording/rewording";
import { guideDocument, step } from "../wording/testRecords";
import { dialogSummary, tickedIds, type Text, type Ticks } from "./languageDialog";

const translation = new Translation(() => null);
const say = (text: Text) => translation.i18n.t(text.key, text.count === undefined ? {} : { count: text.count });

const click = (id: string, target: string, fields = {}) =>
  step({ id, sortKey: id, actionText: `Click "${target}"`, textParts: { verb: "click", target, kind: "button" }, target: { tagName: "BUTTON", innerText: target }, ...fields });
const doc = guideDocument([click("1", "Save"), click("2", "Open"), click("3", "Close", { actionText: "Shut it", textEdited: true })]);
const preview = rewording_preview(doc, "en", "plain");
const stored = { language: "en", tone: "casual" as const };
const none: Ticks = new Map();

describe("the language and tone dialog", () => {
  it("ticks changed steps and leaves hand-edited ones unticked", () => {
    expect(tickedIds(preview, none)).toEqual(["1", "2"]);
    const summary = dialogSummary(preview, none, stored, { language: "en", tone: "plain" }, false);
    expect(summary.lines.map(say).join(" ")).toBe("2 steps will be reworded. 1 changed by hand stays as it is.");
    expect([say(summary.apply), summary.disabled]).toEqual(["Reword 2 steps", false]);
  });

  it("follows the user's ticks", () => {
    const ticks: Ticks = new Map([["1", false], ["2", false], ["3", true]]);
    expect(tickedIds(preview, ticks)).toEqual(["3"]);
    const summary = dialogSummary(preview, ticks, stored, { language: "en", tone: "plain" }, false);
    expect([summary.lines.map(say).join(" "), say(summary.apply)]).toEqual(["1 step will be reworded.", "Reword 1 step"]);
  });

  it.each([
    ["the same language and tone with nothing ticked", { language: "en", tone: "casual" as const }, false, true],
    ["a new tone with nothing ticked", { language: "en", tone: "plain" as const }, false, false],
    ["a new language while busy", { language: "de", tone: "casual" as const }, true, true],
  ])("offers Save for %s, disabled: %s", (_name, chosen, busy, disabled) => {
    const unticked: Ticks = new Map([["1", false], ["2", false]]);
    const summary = dialogSummary(preview, unticked, stored, chosen, busy);
    expect([say(summary.apply), summary.disabled]).toEqual(["Save", disabled]);
  });
});
