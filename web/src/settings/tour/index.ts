// The guided tour. `startTour` is what the welcome screen's done action
// calls; the main root holds the tour with `useTour`, draws it with
// `TourLayer` and hands it to the settings' Tutorial row.
export { startTour } from "./startTour";
export { useTour } from "./useTour";
export { TourLayer } from "./TourLayer";
export type { TourController } from "./controller";
