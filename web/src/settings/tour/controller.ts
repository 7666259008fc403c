// The tour as the main window holds it: the state machine's state, the stored
// record, the floating button's flag and whether the window is wide enough.
import { loadSetting, storeSetting } from "../../shell/keys";
import * as machine from "./machine";
import type { TourState } from "./machine";

export const WIDE_WINDOW = 1024;

export type TourSnapshot = { state: TourState; pillHidden: boolean; wide: boolean; enabled: boolean };

export class TourController {
  private current: TourSnapshot;
  private readonly listeners = new Set<() => void>();
  private shownOnce = false;
  // Switches the main window to the library's "all" view; the root sets it.
  // Answers whether it did: leaving an editor may be refused (Stay).
  navigate: () => Promise<boolean> = async () => true;

  constructor(place: string, wide = true, enabled = true) {
    this.current = {
      state: machine.initialTour(loadSetting("tour"), place),
      pillHidden: loadSetting("tour-pill-hidden"),
      wide,
      enabled,
    };
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };
  snapshot = () => this.current;

  start = () => {
    this.showPill();
    this.apply(machine.start);
  };
  resume = () => {
    this.showPill();
    this.apply(machine.resume);
  };
  turnOff = () => this.apply(machine.turnOff);
  next = () => this.apply(machine.next);
  back = () => this.apply(machine.back);
  end = () => this.apply(machine.end);
  close = () => this.apply(machine.close);
  askEnd = () => this.apply(machine.askEnd);
  keepGoing = () => this.apply(machine.keepGoing);
  tryIt = () => this.apply(machine.tryIt);
  key = (key: string) => this.apply((state) => machine.keyed(state, key));
  hidePill = () => {
    storeSetting("tour-pill-hidden", true);
    this.update({ pillHidden: true });
  };

  setPlace = (place: string) => this.apply((state) => machine.moved(state, place));
  setWide = (wide: boolean) => {
    this.update({ wide });
    this.firstShow();
  };
  setEnabled = (enabled: boolean) => {
    this.update({ enabled });
    this.firstShow();
  };

  // The first moment the tour may show, a step card kept for another place
  // takes the user there.
  private firstShow() {
    if (this.shownOnce || !this.current.enabled || !this.current.wide) return;
    this.shownOnce = true;
    if (!machine.stepElsewhere(this.current.state)) return;
    // Kept where they are, the tour waits paused rather than pop up later unasked.
    void this.navigate().then((went) => {
      if (!went && machine.stepElsewhere(this.current.state)) this.apply(machine.pause);
    });
  }

  private showPill() {
    if (!this.current.pillHidden) return;
    storeSetting("tour-pill-hidden", false);
    this.current = { ...this.current, pillHidden: false };
  }

  private apply(change: (state: TourState) => TourState) {
    const before = this.current.state;
    const after = change(before);
    if (after === before) return this.emit();
    // Going to a step takes the user to the step's place first. Kept where
    // they are (Stay, asked by the editor), the tour stays as it was: its
    // button still there, no card to pop up later unasked.
    const arrived = after.view === "step" && (before.view !== "step" || before.index !== after.index);
    if (arrived && after.pinned !== after.place) {
      void this.navigate().then((went) => {
        if (went) this.commit(change(this.current.state));
      });
      return;
    }
    this.commit(after);
  }

  private commit(after: TourState) {
    const before = this.current.state;
    if (after === before) return this.emit();
    if (after.status !== before.status || after.index !== before.index) storeSetting("tour", machine.tourRecord(after));
    this.current = { ...this.current, state: after };
    this.emit();
  }

  private update(change: Partial<TourSnapshot>) {
    const next = { ...this.current, ...change };
    if (Object.keys(change).every((key) => next[key as keyof TourSnapshot] === this.current[key as keyof TourSnapshot])) return;
    this.current = next;
    this.emit();
  }

  private emit() {
    for (const listener of [...this.listeners]) listener();
  }
}
