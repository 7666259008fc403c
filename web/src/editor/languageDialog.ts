// The "Language and tone" dialog's state: which steps are ticked for
// rewording, the status line and the apply button.
import type { RewordingEntry } from "../wording/rewording";
import type { Tone } from "../wording/phraseBook";

export type Wording = { language: string; tone: Tone };
// The user's own ticks over the defaults; a new language or tone clears them.
export type Ticks = ReadonlyMap<string, boolean>;

export const canTick = (entry: RewordingEntry): boolean => entry.status === "change" || entry.status === "edited";

// Changed steps are ticked until unticked, hand-edited ones unticked until ticked.
export const isTicked = (entry: RewordingEntry, ticks: Ticks): boolean => canTick(entry) && (ticks.get(entry.step.id) ?? entry.status === "change");

export const tickedIds = (preview: readonly RewordingEntry[], ticks: Ticks): string[] =>
  preview.filter((entry) => isTicked(entry, ticks)).map((entry) => entry.step.id);

export type Text = { key: string; count?: number };
export type DialogSummary = { lines: Text[]; apply: Text; disabled: boolean };

export function dialogSummary(preview: readonly RewordingEntry[], ticks: Ticks, stored: Wording, chosen: Wording, busy: boolean): DialogSummary {
  const count = tickedIds(preview, ticks).length;
  const keptEdited = preview.filter((entry) => entry.status === "edited" && !isTicked(entry, ticks)).length;
  const lines: Text[] = [{ key: "editor.languages.summary", count }];
  if (keptEdited > 0) lines.push({ key: "editor.languages.keptEdited", count: keptEdited });
  const unchanged = stored.language === chosen.language && stored.tone === chosen.tone;
  return {
    lines,
    apply: count > 0 ? { key: "editor.languages.apply", count } : { key: "editor.languages.applyNone" },
    disabled: busy || (unchanged && count === 0),
  };
}
