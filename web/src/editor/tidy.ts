// "Tidy guide": five fixed rules that find the steps a raw recording holds
// but a reader does not need, each found pair of neighbouring recorded steps
// becoming one suggestion the user may untick. Only steps nobody reworded by
// hand are looked at, and no sentence is ever changed: a suggestion removes a
// step, or merges a click into the typing that follows it.
import type { GuideDocument, StepV1 } from "../documents/schema";
import { compareByKeyThenId } from "../documents/sortKeys";
import type { DocChange, EditContext, HistoryEntry } from "../documents/changes";
import type { EditingStore } from "./editingStore";
import { touched } from "./edits";

export const TIDY_KINDS = ["mergeClickIntoTyping", "removeDoubleClick", "removeRedirect", "removeOpenBeforeOpen", "removeOpenApp"] as const;
export type TidyKind = (typeof TIDY_KINDS)[number];

export type Suggestion = {
  // The kind's prefix and the id of the step the rule acts on.
  id: string;
  kind: TidyKind;
  // The steps the dialog names: both of a merge, else the removed one.
  stepIds: string[];
  changes: StepChange[];
};
export type StepChange = Extract<DocChange, { kind: "step" }>;

export const TIDY_LABEL = "tidy guide";
// Two clicks this close together count as one click repeated.
export const DOUBLE_CLICK_MS = 1_500;
// A web address visited this shortly before the next one was only passed through.
export const REDIRECT_MS = 10_000;

const ID_PREFIX: Record<TidyKind, string> = {
  mergeClickIntoTyping: "merge",
  removeDoubleClick: "double",
  removeRedirect: "redirect",
  removeOpenBeforeOpen: "openOpen",
  removeOpenApp: "open",
};

const sameIgnoringCase = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

// A step without a readable capture time never meets a time limit.
function withinMs(a: StepV1, b: StepV1, limit: number): boolean {
  const first = Date.parse(a.capturedAt);
  const second = Date.parse(b.capturedAt);
  if (Number.isNaN(first) || Number.isNaN(second)) return false;
  return Math.abs(second - first) <= limit;
}

// Two steps without a program count as the same program.
function sameProgram(a: StepV1, b: StepV1): boolean {
  const first = a.context.app;
  const second = b.context.app;
  if (first === null || second === null) return first === second;
  return sameIgnoringCase(first, second);
}

const hasPicture = (step: StepV1) => step.media !== null && step.media.id !== null;

const removal = (kind: TidyKind, step: StepV1): Suggestion => ({
  id: `${ID_PREFIX[kind]}:${step.id}`,
  kind,
  stepIds: [step.id],
  changes: [{ kind: "step", id: step.id, before: step, after: null }],
});

// The typing step keeps its own picture with everything drawn on it, or
// takes the click's whole; its alt text and notes are taken only where absent.
function mergeClickIntoTyping(click: StepV1, typing: StepV1, context: EditContext): Suggestion {
  const picture = hasPicture(typing) ? typing : click;
  const merged = touched(
    {
      ...typing,
      media: picture.media,
      highlight: picture.highlight,
      crop: picture.crop,
      redactions: picture.redactions,
      annotations: picture.annotations,
      altText: typing.altText ?? click.altText,
      notes: typing.notes ?? click.notes,
    },
    context,
  );
  return {
    id: `${ID_PREFIX.mergeClickIntoTyping}:${click.id}`,
    kind: "mergeClickIntoTyping",
    stepIds: [click.id, typing.id],
    changes: [
      { kind: "step", id: click.id, before: click, after: null },
      { kind: "step", id: typing.id, before: typing, after: merged },
    ],
  };
}

// The suggestions for a guide as it stands, in step order.
export function tidy_suggestions(doc: GuideDocument, context: EditContext): Suggestion[] {
  const steps = doc.steps.filter((step) => step.kind === "interaction").sort(compareByKeyThenId);
  const found: Suggestion[] = [];
  let i = 0;
  while (i + 1 < steps.length) {
    const a = steps[i]!;
    const b = steps[i + 1]!;
    i += 1;
    if (a.textEdited || b.textEdited) continue;
    if (a.action === "click" && b.action === "input" && a.textParts.target !== "" && sameIgnoringCase(a.textParts.target, b.textParts.target)) {
      found.push(mergeClickIntoTyping(a, b, context));
      i += 1;
    } else if (
      a.action === "click" &&
      b.action === "click" &&
      b.textParts.verb !== "draw" &&
      a.actionText === b.actionText &&
      withinMs(a, b, DOUBLE_CLICK_MS)
    ) {
      found.push(removal("removeDoubleClick", b));
      i += 1;
    } else if (a.action === "navigation" && b.action === "navigation" && sameProgram(a, b) && withinMs(a, b, REDIRECT_MS)) {
      found.push(removal("removeRedirect", a));
    } else if (a.action === "appswitch" && b.action === "appswitch") {
      found.push(removal("removeOpenBeforeOpen", a));
    } else if (a.action === "appswitch" && a.context.app !== null && a.context.app !== "" && sameProgram(a, b)) {
      found.push(removal("removeOpenApp", a));
    }
  }
  return found;
}

// The chosen suggestions as one undoable entry, or nothing when there are none.
export function tidy_change(suggestions: readonly Suggestion[], context: EditContext): HistoryEntry | undefined {
  const changes = suggestions.flatMap((suggestion) => suggestion.changes);
  if (changes.length === 0) return undefined;
  return { label: TIDY_LABEL, changes, at: context.at };
}

// The steps a suggestion names, each as its number in the guide (recorded
// and hand-made steps are numbered, blocks are not), ". " and its sentence,
// joined by " / "; a step no longer there reads "?".
export function describe_steps(doc: GuideDocument, suggestion: Suggestion): string {
  const numbered = doc.steps.filter((step) => step.kind === "interaction");
  return suggestion.stepIds
    .map((id) => {
      const index = numbered.findIndex((step) => step.id === id);
      return index < 0 ? "?" : `${index + 1}. ${numbered[index]!.actionText}`;
    })
    .join(" / ");
}

// Applies the ticked suggestions as they arise from the guide at this moment
// (an edit made since they were listed can only leave some out) as one
// undoable change. Answers how many were applied, and the history entry.
export function apply_tidy(store: Pick<EditingStore, "apply">, ticked: ReadonlySet<string>): { applied: number; entry?: HistoryEntry } {
  let applied = 0;
  const entry = store.apply((doc, context) => {
    const chosen = tidy_suggestions(doc, context).filter((suggestion) => ticked.has(suggestion.id));
    applied = chosen.length;
    return tidy_change(chosen, context);
  });
  return entry === undefined ? { applied: 0 } : { applied, entry };
}
