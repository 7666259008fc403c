// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

import { KEY_PREFIX } from "../../shell/storage";
import { TourController } from "./controller";
import { onTourStarted, startTour } from "./startTour";

const stored = (name: string) => localStorage.getItem(KEY_PREFIX + name);
const store = (name: string, value: string) => localStorage.setItem(KEY_PREFIX + name, value);

afterEach(() => localStorage.clear());

describe("the tour controller", () => {
  it("stores the record whenever the status or the step changes, and only then", () => {
    const tour = new TourController("guides");
    const writes = vi.spyOn(Storage.prototype, "setItem");
    tour.start();
    expect(stored("tour")).toBe('{"status":"active"}');
    tour.next();
    tour.next();
    expect(stored("tour")).toBe('{"status":"active","step":"guides"}');
    const before = writes.mock.calls.length;
    tour.askEnd();
    tour.keepGoing();
    expect(writes.mock.calls.length).toBe(before);
    tour.setPlace("settings:general");
    expect(stored("tour")).toBe('{"status":"paused","step":"guides"}');
    tour.end();
    expect(stored("tour")).toBe('{"status":"off","step":"guides"}');
    vi.restoreAllMocks();
  });

  it("reads an invalid stored record as none", () => {
    store("tour", "{not json");
    expect(new TourController("guides").snapshot().state).toMatchObject({ status: null, view: "none" });
    store("tour", '{"status":"lost","step":"nowhere"}');
    expect(new TourController("guides").snapshot().state).toMatchObject({ status: null, index: -1, view: "none" });
  });

  it("hides the floating button with “1” and shows it again on starting or resuming", () => {
    const tour = new TourController("guides");
    tour.hidePill();
    expect([stored("tour-pill-hidden"), tour.snapshot().pillHidden]).toEqual(["1", true]);
    tour.resume();
    expect([stored("tour-pill-hidden"), tour.snapshot().pillHidden]).toEqual([null, false]);
    tour.hidePill();
    tour.start();
    expect(stored("tour-pill-hidden")).toBeNull();
  });

  it("takes the user to the library when a step is shown elsewhere, and moves on only once there", async () => {
    store("tour", '{"status":"paused","step":"settings"}');
    const tour = new TourController("settings:general");
    tour.navigate = vi.fn(async () => {
      tour.setPlace("guides");
      return true;
    });
    tour.resume();
    expect(tour.navigate).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(tour.snapshot().state).toMatchObject({ status: "active", view: "step", index: 7, place: "guides" }));
    expect(stored("tour")).toBe('{"status":"active","step":"settings"}');
  });

  it("kept where it is, changes nothing; a card kept for another place at the first showing waits paused", async () => {
    store("tour", '{"status":"paused","step":"settings"}');
    const kept = new TourController("editor");
    kept.navigate = vi.fn(async () => false);
    const before = kept.snapshot();
    kept.resume();
    await Promise.resolve();
    expect(kept.snapshot()).toEqual(before);

    store("tour", '{"status":"active","step":"bin"}');
    const tour = new TourController("editor", false);
    tour.navigate = vi.fn(async () => false);
    tour.setWide(true);
    tour.setWide(false);
    tour.setWide(true);
    expect(tour.navigate).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(tour.snapshot().state).toMatchObject({ status: "paused", view: "none", index: 6 }));
    expect(stored("tour")).toBe('{"status":"paused","step":"bin"}');
  });

  it("is started by the welcome screen's startTour, stored or mounted", () => {
    store("tour-pill-hidden", "1");
    startTour();
    expect([stored("tour"), stored("tour-pill-hidden")]).toEqual(['{"status":"active"}', null]);
    store("tour", '{"status":"off"}');
    const tour = new TourController("guides");
    const stop = onTourStarted(tour.start);
    startTour();
    stop();
    expect(tour.snapshot().state).toMatchObject({ status: "active", view: "welcome" });
  });
});
