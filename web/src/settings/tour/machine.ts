// The guided tour's state and how it moves. Pure: the controller holds the
// state and stores its record, components measure and draw.
import type { TourRecord } from "../../shell/keys";
import { STEP_COUNT, STEP_PLACE, STEPS, type TourStatus } from "./steps";

export type TourView = "none" | "welcome" | "step" | "confirm" | "waiting" | "ended" | "finish";

export type TourState = {
  status: TourStatus | null;
  // -1 before the first step, STEP_COUNT after the last.
  index: number;
  view: TourView;
  direction: 1 | -1;
  // Where the shown card belongs, and where the user was last seen.
  pinned: string;
  place: string;
  // Raised by one each time the tour is finished: the confetti's cue.
  finishes: number;
};

export function initialTour(record: TourRecord | null, place: string): TourState {
  const index = record?.step === undefined ? -1 : STEPS.findIndex((step) => step.id === record.step);
  const status = record?.status ?? null;
  const view: TourView = status !== "active" ? "none" : index >= 0 ? "step" : "welcome";
  return { status, index, view, direction: 1, pinned: index >= 0 ? STEP_PLACE : place, place, finishes: 0 };
}

// The record stored for the state: its status and its current step.
export function tourRecord(state: TourState): TourRecord | null {
  if (state.status === null) return null;
  const step = STEPS[state.index]?.id;
  return step === undefined ? { status: state.status } : { status: state.status, step };
}

export const isRunning = (state: TourState) => state.status === "active" || state.status === "paused";

// The current step number (1 to 8), while the tour runs; else none.
export function progressNumber(state: TourState): number | null {
  return isRunning(state) ? Math.min(STEP_COUNT, Math.max(1, state.index + 1)) : null;
}

// Goes to step `index`: past the last, the tour is finished; before the
// first, the welcome card shows.
export function goTo(state: TourState, index: number, direction: 1 | -1): TourState {
  if (index >= STEP_COUNT) return { ...state, status: "finished", view: "finish", index: STEP_COUNT, direction, finishes: state.finishes + 1 };
  if (index < 0) return { ...state, view: "welcome", index: -1, direction, pinned: state.place };
  return { ...state, status: "active", index, view: "step", direction, pinned: STEP_PLACE };
}

export const start = (state: TourState): TourState => ({ ...state, status: "active", index: -1, view: "welcome", direction: 1, pinned: state.place });

export function resume(state: TourState): TourState {
  if (state.index < 0) return start(state);
  return goTo(state, Math.min(state.index, STEP_COUNT - 1), 1);
}

export const next = (state: TourState) => goTo(state, state.index + 1, 1);
export const back = (state: TourState) => goTo(state, state.index - 1, -1);

// "Not now" and "End tour": the ended card points at Settings.
export const end = (state: TourState): TourState => ({ ...state, status: "off", view: "ended" });
// The settings switch turned off.
export const turnOff = (state: TourState): TourState => ({ ...state, status: "off", view: "none" });
// "Got it" on the ended and finish cards.
export const close = (state: TourState): TourState => ({ ...state, view: "none" });
export const askEnd = (state: TourState): TourState => (state.view === "step" ? { ...state, view: "confirm" } : state);
export const keepGoing = (state: TourState): TourState => (state.view === "confirm" ? { ...state, view: "step" } : state);
export const pause = (state: TourState): TourState => ({ ...state, status: "paused", view: "none" });

// A click inside a try-it step's target: the user tries the control.
export const tryIt = (state: TourState): TourState =>
  state.view === "step" && STEPS[state.index]?.tryIt ? { ...state, view: "waiting" } : state;

// Escape on a card: back from the confirm card, a pause from a step or the welcome.
export function escape(state: TourState): TourState {
  if (state.view === "confirm") return keepGoing(state);
  if (state.view === "step" || state.view === "welcome") return pause(state);
  return state;
}

const LEAVES: readonly TourView[] = ["welcome", "step", "confirm", "waiting"];

// The user is now at `place`. Leaving the place of an open card pauses the
// tour; a tour paused while the user tried a step moves on past it.
export function moved(state: TourState, place: string): TourState {
  if (place === state.place) return state;
  const here = { ...state, place };
  if (state.status !== "active" || !LEAVES.includes(state.view) || state.pinned === place) return here;
  const paused = pause(here);
  return state.view === "waiting" ? { ...paused, index: Math.min(state.index + 1, STEP_COUNT - 1) } : paused;
}

// Whether the card of the state belongs where the user is not: a step card
// switches the main window to its place.
export const stepElsewhere = (state: TourState) =>
  (state.view === "step" || state.view === "confirm") && state.pinned !== state.place;

// What the card points at: the step's target, Settings for the ended card.
export function cardTarget(state: TourState): string | null {
  if (state.view === "step" || state.view === "confirm" || state.view === "waiting") return STEPS[state.index]?.id ?? null;
  return state.view === "ended" ? "settings" : null;
}

// Whether a card is drawn at all.
export const cardShown = (state: TourState, wide: boolean) =>
  wide && state.view !== "none" && state.view !== "waiting" && state.pinned === state.place;

// How long a card waits for its target before it shows without one.
export const targetWaitMs = (state: TourState) => (state.view === "step" ? 2500 : 300);

// Keys reach the tour only while the focus is in the card or nowhere in
// particular, so typing in a field, a select or a dialog keeps its keys.
export function keysReachTour(focused: Element | null, card: Element | null): boolean {
  if (focused === null || focused === focused.ownerDocument.body || focused === focused.ownerDocument.documentElement) return true;
  if (focused.closest("input, textarea, select, [contenteditable]:not([contenteditable='false'])")) return false;
  return card !== null && card.contains(focused);
}

export function keyed(state: TourState, key: string): TourState {
  if (key === "Escape") return escape(state);
  if (state.view !== "step") return state;
  if (key === "ArrowRight") return next(state);
  if (key === "ArrowLeft") return back(state);
  return state;
}

// Trying a step's control: its target's `aria-expanded` is read every 200 ms.
// The tour moves on once the menu has opened and closed again, or when it has
// not opened 800 ms after the click.
export const TRY_POLL_MS = 200;
const TRY_GIVE_UP_MS = 800;

export type TryWatch = { opened: boolean; since: number };

export function watchTry(watch: TryWatch, expanded: boolean, now: number): { watch: TryWatch; done: boolean } {
  if (expanded) return { watch: { ...watch, opened: true }, done: false };
  return { watch, done: watch.opened || now - watch.since >= TRY_GIVE_UP_MS };
}
