// The steps of a whole recording, built once it has ended: every fact worded
// again, merged with the steps stored while recording, then put in the order
// the user acted in (not the order the facts were journaled), with clicks
// folded into the drags and double clicks they belong to, and clicks on
// unnamed things named from the words on their screenshots.
import { stepWithDefaults } from "../documents/documents";
import type { StepV1 } from "../documents/schema";
import { compareByKeyThenId, keyBetween } from "../documents/sortKeys";
import { review_kind } from "../documents/reviewKind";
import type { DetectionSettings } from "../privacy/detectionSettings";
import type { ElementInfo, FactEnvelope, RecordedStep } from "../shell/schemas";
import { word_phrase } from "../wording/assembly";
import { naming_of_saved_step } from "../wording/naming";
import type { RecordingWording } from "../wording/phraseBook";
import { phrase_for_saved_step, word_saved_step } from "../wording/savedSteps";
import { improve_naming_from_screen } from "../wording/screen";
import { centreOf, type ScreenWordsReader } from "./screenWords";
import { stepFromFact, stepIdOf, withTextLimits, type FactOf, type FactRecord, type StepSettings } from "./stepFromFact";

export type SessionInput = {
  facts: readonly FactEnvelope[];
  saved: readonly RecordedStep[];
  live: readonly RecordedStep[];
  restart: number | null;
  wording: RecordingWording;
  settings: StepSettings;
  words?: ScreenWordsReader | null;
  // What the personal-data detector looks for when a click is named from
  // its screen's words; by default the user's own settings.
  privacy?: DetectionSettings;
};
export type SessionSteps = { steps: StepV1[]; skipped: number };

// Steps stored by the application are checked only loosely until the
// document check near the end, so every pass before it reads them with care.
type Draft = StepV1;

export const ACTING_ORDER_WINDOW_MS = 500;
export const SCREEN_WORDS_BUDGET_MS = 8000;

const asText = (value: unknown) => (typeof value === "string" ? value : "");
const inStepOrder = (a: Draft, b: Draft) =>
  compareByKeyThenId({ sortKey: asText(a.sortKey), id: asText(a.id) }, { sortKey: asText(b.sortKey), id: asText(b.id) });

// ---- ticks ----------------------------------------------------------------------------

const TICK_SPAN = 2 ** 32;

// How far tick b is after tick a on the 32-bit tick clock, which wraps.
const tickDistance = (a: number, b: number) => (((b - a) % TICK_SPAN) + TICK_SPAN) % TICK_SPAN;
const isLater = (b: number, a: number) => {
  const d = tickDistance(a, b);
  return d > 0 && d < TICK_SPAN / 2;
};
const tickOf = (record: FactRecord): number | null => ("tickMs" in record ? record.tickMs : null);

// ---- elements ----------------------------------------------------------------------------

// Two reports of one element: the same type, name, id and label; when the
// second has none of name, id and label to tell it apart, also the same bounds.
function sameElement(a: ElementInfo | null | undefined, b: ElementInfo | null | undefined): boolean {
  if (!a || !b) return false;
  const label = (e: ElementInfo) => e.labeledBy ?? "";
  if (a.controlType !== b.controlType || a.name !== b.name || a.automationId !== b.automationId || label(a) !== label(b)) return false;
  if (b.name !== "" || b.automationId !== "" || label(b) !== "" || !a.bounds || !b.bounds) return true;
  return (
    a.bounds.left === b.bounds.left && a.bounds.top === b.bounds.top && a.bounds.right === b.bounds.right && a.bounds.bottom === b.bounds.bottom
  );
}

const withReview = (step: StepV1, review: boolean): StepV1 => {
  const { reviewRequired: _old, ...rest } = step;
  return review ? { ...rest, reviewRequired: true } : rest;
};

// ---- the passes ---------------------------------------------------------------------------

type Fact = FactEnvelope;
const isKind =
  <K extends FactRecord["kind"]>(kind: K) =>
  (fact: Fact): fact is Fact & { record: FactOf<K> } =>
    fact.record.kind === kind;
const isClick = isKind("click");

class StepList {
  private steps = new Map<string, Draft>();

  constructor(lists: readonly (readonly Draft[])[]) {
    for (const list of lists) for (const step of list) this.steps.set(asText(step.id), step);
  }

  has = (fact: Fact) => this.steps.has(stepIdOf(fact.sequence));
  of = (fact: Fact) => this.steps.get(stepIdOf(fact.sequence));
  set = (step: Draft) => this.steps.set(step.id, step);
  drop = (fact: Fact) => this.steps.delete(stepIdOf(fact.sequence));
  keep = (wanted: (step: Draft) => boolean) => {
    for (const [id, step] of this.steps) if (!wanted(step)) this.steps.delete(id);
  };
  ordered = () => [...this.steps.values()].sort(inStepOrder);
}

const CAPTURE_ID = /^capture-([0-9]+)$/;

// Of several inputs into one field in a row, only the last counts.
function dropRepeatedInput(steps: StepList, facts: readonly Fact[]): void {
  const stepped = facts.filter(steps.has);
  stepped.forEach((fact, i) => {
    const next = stepped[i + 1];
    if (fact.record.kind === "input" && next?.record.kind === "input" && sameElement(fact.record.element, next.record.element)) {
      steps.drop(fact);
    }
  });
}

// A drag or drawing starts with a click: the click's step gives way, and its
// place, to the drag's.
function foldIntoDrags(steps: StepList, facts: readonly Fact[], clicks: ReadonlyMap<number, Fact>): void {
  for (const fact of facts) {
    const record = fact.record;
    if (record.kind !== "drag" && record.kind !== "draw") continue;
    const click = clicks.get(record.of);
    const clickStep = click && steps.of(click);
    if (!click || !clickStep) continue;
    steps.drop(click);
    const drag = steps.of(fact);
    if (drag) steps.set({ ...drag, sortKey: clickStep.sortKey });
  }
}

// A double click changes its click's step only where the sentence really
// becomes a double click: a window's close button stays a click.
function markDoubleClicks(steps: StepList, facts: readonly Fact[], clicks: ReadonlyMap<number, Fact>, wording: RecordingWording): void {
  for (const fact of facts) {
    if (fact.record.kind !== "double") continue;
    const click = clicks.get(fact.record.of);
    if (!click || !isClick(click) || click.record.button !== "left") continue;
    const step = steps.of(click);
    if (!step || step.action !== "click" || step.textParts?.verb !== "click") continue;
    const checked = stepWithDefaults(step);
    if (!checked.ok) continue;
    const changed = { ...checked.value, textParts: { ...checked.value.textParts, verb: "doubleClick" } };
    const doubled = phrase_for_saved_step(changed);
    if (!doubled?.key.startsWith("doubleClick")) continue;
    steps.set(withTextLimits({ ...changed, actionText: word_phrase(doubled, wording.language, wording.tone) }));
  }
}

// Facts are journaled when their work is done, not when the user acted: a
// field's input can arrive after the click on the next field, typing after
// the click that ended it. Each such step moves just before the step it
// came after.
function putInActingOrder(steps: StepList, facts: readonly Fact[]): void {
  const stepped = facts.filter(steps.has);
  const moveBefore = (fact: Fact, before: Fact) => {
    const ordered = steps.ordered();
    const at = ordered.findIndex((s) => s.id === stepIdOf(before.sequence));
    const moving = steps.of(fact);
    if (at < 0 || !moving) return;
    let key: string | null;
    try {
      key = keyBetween(ordered[at - 1]?.sortKey ?? null, ordered[at]!.sortKey);
    } catch {
      key = null; // a stored step with a damaged key: leave the order as it is
    }
    if (key !== null) steps.set({ ...moving, sortKey: key });
  };
  const within = (earlier: number, later: number) => tickDistance(earlier, later) <= ACTING_ORDER_WINDOW_MS;

  stepped.forEach((fact, i) => {
    const earlier = stepped.slice(0, i);
    const lastOf = <K extends FactRecord["kind"]>(kind: K) => earlier.findLast(isKind(kind));
    const r = fact.record;
    switch (r.kind) {
      case "input": {
        const click = lastOf("click");
        if (click && within(click.record.tickMs, r.tickMs) && !sameElement(click.record.element, r.element)) moveBefore(fact, click);
        break;
      }
      case "pageInput": {
        const click = lastOf("pageClick");
        if (click && within(click.record.tickMs, r.tickMs) && JSON.stringify(click.record.target) !== JSON.stringify(r.target)) {
          moveBefore(fact, click);
        }
        break;
      }
      case "appSwitch": {
        const click = lastOf("click");
        const same = click && click.record.window.pid === r.window.pid && click.record.window.title === r.window.title;
        if (click && same && within(click.record.tickMs, r.tickMs)) moveBefore(fact, click);
        break;
      }
      case "command":
      case "typing":
      case "keys": {
        const after = earlier.find((e) => {
          const tick = tickOf(e.record);
          return tick !== null && isLater(tick, r.tickMs);
        });
        if (after) moveBefore(fact, after);
        break;
      }
    }
  });
}

// A recording that ends by switching to another program (Pavix itself, as
// a rule) ends with the step before.
function withoutTrailingAppSwitches(ordered: Draft[]): Draft[] {
  if (ordered.every((s) => s.action === "appswitch")) return ordered;
  const end = ordered.findLastIndex((s) => s.action !== "appswitch");
  return ordered.slice(0, end + 1);
}

const TYPING_ACTIONS = new Set(["input", "code", "formula"]);

// Typing often has no screenshot of its own: it shows the one of the step
// before it in the same window. A borrowed picture is not lent on.
function lendPictures(ordered: Draft[]): Draft[] {
  return ordered.map((step, i) => {
    const before = ordered[i - 1];
    if (!TYPING_ACTIONS.has(step.action) || step.media?.id || !before?.media?.id) return step;
    if (before.context?.windowTitle !== step.context?.windowTitle) return step;
    return { ...step, media: structuredClone(before.media), highlight: structuredClone(before.highlight ?? null) };
  });
}

async function nameFromScreenWords(
  steps: StepV1[],
  words: ScreenWordsReader,
  clickOf: (step: StepV1) => FactOf<"click"> | undefined,
  wording: RecordingWording,
  privacy: DetectionSettings | undefined,
): Promise<void> {
  const start = words.now();
  for (let i = 0; i < steps.length; i++) {
    if (words.now() - start >= SCREEN_WORDS_BUDGET_MS) return;
    const step = steps[i]!;
    if (step.action !== "click" || !step.reviewRequired || review_kind(step) !== "unnamed") continue;
    if (!step.media?.id || !step.highlight) continue;
    const lines = await words.wordsOf(step);
    const click = clickOf(step);
    const renaming = improve_naming_from_screen(naming_of_saved_step(step), {
      lines: lines === "unavailable" ? [] : lines,
      ...centreOf(step.highlight),
      element: click?.elementPct ?? null,
      windowGone: click?.windowGone ?? false,
      menuItems: click?.menuItems ?? [],
      menuShowing: click?.menuShowing ?? false,
      privacy,
    });
    if (renaming.source !== "screen" && renaming.source !== "menu") continue;
    const renamed = { ...step, naming: renaming };
    const sentence = word_saved_step(renamed, wording.language, wording.tone);
    if (sentence === null) continue;
    const text = { ...renamed, actionText: sentence, textParts: { ...step.textParts, target: renaming.name } };
    steps[i] = withReview(withTextLimits(text), renaming.needsReview);
  }
}

export async function sessionSteps(input: SessionInput): Promise<SessionSteps> {
  const { wording } = input;
  const facts = [...input.facts].sort((a, b) => a.sequence - b.sequence);
  const worded = facts.map((f) => stepFromFact(f, wording, input.settings)).filter((s): s is StepV1 => s !== null);
  const steps = new StepList([worded, input.saved as unknown as Draft[], input.live as unknown as Draft[]]);

  if (input.restart !== null) {
    const restart = input.restart;
    steps.keep((step) => {
      const numbered = CAPTURE_ID.exec(asText(step.id));
      return !numbered || Number(numbered[1]) > restart;
    });
  }

  const clicks = new Map<number, Fact>();
  for (const fact of facts) if (isClick(fact) && !clicks.has(fact.record.id)) clicks.set(fact.record.id, fact);

  dropRepeatedInput(steps, facts);
  foldIntoDrags(steps, facts, clicks);
  markDoubleClicks(steps, facts, clicks, wording);
  putInActingOrder(steps, facts);
  const pictured = lendPictures(withoutTrailingAppSwitches(steps.ordered()));

  const checked: StepV1[] = [];
  let skipped = 0;
  for (const step of pictured) {
    const result = stepWithDefaults(step);
    if (result.ok) checked.push(result.value);
    else skipped += 1;
  }

  if (input.words) {
    const bySequence = new Map(facts.map((f) => [stepIdOf(f.sequence), f]));
    const clickOf = (step: StepV1) => {
      const fact = bySequence.get(step.id);
      return fact && isClick(fact) ? fact.record : undefined;
    };
    await nameFromScreenWords(checked, input.words, clickOf, wording, input.privacy);
  }
  return { steps: checked.sort(compareByKeyThenId), skipped };
}
