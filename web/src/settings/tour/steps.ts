// The tour's eight steps, in order. Each points at the element carrying its
// `data-tour` attribute, and all of them belong to the library's "all" view.
import { TOUR_STEPS, type TourRecord } from "../../shell/keys";

export type TourStepId = (typeof TOUR_STEPS)[number];

export type TourStep = { id: TourStepId; tryIt: boolean };

export const STEPS: readonly TourStep[] = TOUR_STEPS.map((id) => ({ id, tryIt: id === "export" }));
export const STEP_COUNT = STEPS.length;

// The place every step card belongs to: the library's "all" view.
export const STEP_PLACE = "guides";

// The element a card points at, as a selector.
export const tourTarget = (id: string) => `[data-tour="${id}"]`;
// What stands in for targets the screen knows will not come, naming them
// (the empty library's welcome in place of the guide list and its cards'
// menus, "guides export"): their cards show without a spotlight at once
// instead of waiting for them.
export const tourTargetAbsent = (id: string) => `[data-tour-absent~="${id}"]`;

export type TourStatus = NonNullable<TourRecord["status"]>;
