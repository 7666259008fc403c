// The tour's hook for the main root, which hands the tour to the settings'
// Tutorial row.
import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from "react";

import { TourController, WIDE_WINDOW, type TourSnapshot } from "./controller";
import { onTourStarted } from "./startTour";

type Options = {
  // Where the user is (the main window's place key).
  place: string;
  // False while something else covers the main window (the welcome screen).
  enabled?: boolean;
  // Switches the main window to the library's "all" view; answers whether it did.
  showGuides: () => Promise<boolean>;
};

const wideNow = () => typeof window === "undefined" || window.innerWidth >= WIDE_WINDOW;

export function useTour({ place, enabled = true, showGuides }: Options): TourController {
  const [tour] = useState(() => new TourController(place, wideNow(), enabled));
  useLayoutEffect(() => {
    tour.navigate = showGuides;
  });
  useEffect(() => tour.setPlace(place), [tour, place]);
  useEffect(() => tour.setEnabled(enabled), [tour, enabled]);
  useEffect(() => {
    const resized = () => tour.setWide(wideNow());
    resized();
    window.addEventListener("resize", resized);
    return () => window.removeEventListener("resize", resized);
  }, [tour]);
  useEffect(() => onTourStarted(tour.start), [tour]);
  return tour;
}

export function useTourSnapshot(tour: TourController): TourSnapshot {
  return useSyncExternalStore(tour.subscribe, tour.snapshot);
}
