// Starts the guided tour from its welcome card: what the welcome screen's done
// action calls. It stores the tour record as active without a step and shows
// the floating Tour button again, so a tour mounted later opens with its
// welcome card; a tour already mounted hears of it at once.
import { storeSetting } from "../../shell/keys";

type Listener = () => void;
const listeners = new Set<Listener>();

export function startTour(): void {
  storeSetting("tour", { status: "active" });
  storeSetting("tour-pill-hidden", false);
  for (const listener of [...listeners]) listener();
}

// Called by the mounted tour; answers the function that stops listening.
export function onTourStarted(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
