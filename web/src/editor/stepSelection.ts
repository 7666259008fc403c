// The step list's selection: the picked steps, the anchor of range picks and
// the current step the panel shows (null: the guide part chosen last).
import type { StepV1 } from "../documents/schema";

export type GuidePart = "details" | "intro" | "outro";
export type StepSelection = { ids: string[]; anchor: string | null; current: string | null; part: GuidePart };

export const firstSelection = (steps: readonly StepV1[]): StepSelection => {
  const first = steps[0]?.id ?? null;
  return { ids: first ? [first] : [], anchor: first, current: first, part: "details" };
};

// The group: the picked steps still in the guide, in list order, when two or more.
export function groupOf(selection: StepSelection, steps: readonly StepV1[]): string[] {
  const picked = steps.filter((s) => selection.ids.includes(s.id)).map((s) => s.id);
  return picked.length >= 2 ? picked : [];
}

const range = (steps: readonly StepV1[], from: string | null, to: string): string[] => {
  const a = steps.findIndex((s) => s.id === from);
  const b = steps.findIndex((s) => s.id === to);
  if (a < 0) return [to];
  const [lo, hi] = a <= b ? [a, b] : [b, a];
  return steps.slice(lo, hi + 1).map((s) => s.id);
};

export type PickKeys = { shift: boolean; ctrl: boolean };

// A click on a row: plain selects it alone, Shift picks the range from the
// anchor, Ctrl toggles it, Ctrl+Shift adds the range.
export function pick(selection: StepSelection, steps: readonly StepV1[], id: string, keys: PickKeys): StepSelection {
  if (keys.shift && keys.ctrl) {
    const ids = [...new Set([...selection.ids, ...range(steps, selection.anchor, id)])];
    return { ...selection, ids, current: id };
  }
  if (keys.shift) return { ...selection, ids: range(steps, selection.anchor, id), current: id };
  if (keys.ctrl) {
    if (selection.ids.includes(id)) {
      const ids = selection.ids.filter((other) => other !== id);
      const current = selection.current === id ? (ids.at(-1) ?? null) : selection.current;
      return { ...selection, ids, anchor: id, current };
    }
    return { ...selection, ids: [...selection.ids, id], anchor: id, current: id };
  }
  return { ...selection, ids: [id], anchor: id, current: id };
}

// The selection with the current step kept to one that still exists.
export function keptSelection(selection: StepSelection, steps: readonly StepV1[]): StepSelection {
  if (selection.current === null || steps.some((s) => s.id === selection.current)) return selection;
  const first = steps[0]?.id ?? null;
  return { ...selection, ids: first ? [first] : [], anchor: first, current: first };
}
