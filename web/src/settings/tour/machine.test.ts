import { describe, expect, it } from "vitest";

import type { TourRecord } from "../../shell/keys";
import * as tour from "./machine";
import type { TourState } from "./machine";

const at = (place: string, record: TourRecord | null = null) => tour.initialTour(record, place);
const pick = (state: TourState) => ({ status: state.status, index: state.index, view: state.view, pinned: state.pinned });
const run = (state: TourState, ...moves: ((state: TourState) => TourState)[]) => moves.reduce((s, move) => move(s), state);

describe("the tour's state", () => {
  it.each<[TourRecord | null, ReturnType<typeof pick>]>([
    [null, { status: null, index: -1, view: "none", pinned: "settings:general" }],
    [{ status: "active" }, { status: "active", index: -1, view: "welcome", pinned: "settings:general" }],
    [{ status: "active", step: "bin" }, { status: "active", index: 6, view: "step", pinned: "guides" }],
    [{ status: "paused", step: "settings" }, { status: "paused", index: 7, view: "none", pinned: "guides" }],
    [{ status: "finished" }, { status: "finished", index: -1, view: "none", pinned: "settings:general" }],
    [{ step: "search" }, { status: null, index: 2, view: "none", pinned: "guides" }],
  ])("starts from the stored record %j", (record, expected) => {
    expect(pick(at("settings:general", record))).toEqual(expected);
  });

  it("walks the steps forward and back, storing the step of each", () => {
    const started = tour.start(at("guides"));
    expect(pick(started)).toEqual({ status: "active", index: -1, view: "welcome", pinned: "guides" });
    const third = run(started, tour.next, tour.next, tour.next);
    expect(pick(third)).toEqual({ status: "active", index: 2, view: "step", pinned: "guides" });
    expect(tour.tourRecord(third)).toEqual({ status: "active", step: "search" });
    expect(tour.progressNumber(third)).toBe(3);
    expect(pick(run(third, tour.back, tour.back, tour.back))).toEqual({ status: "active", index: -1, view: "welcome", pinned: "guides" });
  });

  it("finishes past the last step, once each time", () => {
    const last = tour.goTo(tour.start(at("guides")), 7, 1);
    const finished = tour.next(last);
    expect(pick(finished)).toEqual({ status: "finished", index: 8, view: "finish", pinned: "guides" });
    expect([finished.finishes, tour.tourRecord(finished), tour.progressNumber(finished)]).toEqual([1, { status: "finished" }, null]);
    expect(tour.close(finished).view).toBe("none");
  });

  it("resumes at the welcome card before the first step and at the last step past the end", () => {
    expect(pick(tour.resume({ ...at("guides"), status: "paused", index: -1 })).view).toBe("welcome");
    expect(pick(tour.resume({ ...at("guides"), status: "paused", index: 8 }))).toEqual({ status: "active", index: 7, view: "step", pinned: "guides" });
  });

  it("ends with the ended card, turns off without one, and asks before ending from a step", () => {
    const step = tour.goTo(at("guides"), 2, 1);
    expect(pick(tour.end(tour.start(at("guides"))))).toMatchObject({ status: "off", view: "ended" });
    expect(pick(tour.turnOff(step))).toMatchObject({ status: "off", view: "none" });
    const asking = tour.askEnd(step);
    expect(asking.view).toBe("confirm");
    expect(tour.keepGoing(asking).view).toBe("step");
    expect(tour.escape(asking).view).toBe("step");
    expect(pick(tour.end(asking))).toMatchObject({ status: "off", view: "ended" });
  });

  it.each<[string, TourState, string, ReturnType<typeof pick>]>([
    ["a step card left for settings pauses", tour.goTo(at("guides"), 7, 1), "settings:general", { status: "paused", index: 7, view: "none", pinned: "guides" }],
    ["a welcome card left pauses", tour.start(at("settings:general")), "guides", { status: "paused", index: -1, view: "none", pinned: "settings:general" }],
    ["a try left for another place pauses on the next step", { ...tour.goTo(at("guides"), 3, 1), view: "waiting" }, "editor", { status: "paused", index: 4, view: "none", pinned: "guides" }],
    ["the ended card stays where it was", tour.end(tour.goTo(at("guides"), 1, 1)), "library:trash", { status: "off", index: 1, view: "ended", pinned: "guides" }],
    ["arriving at the card's own place keeps it", { ...tour.goTo(at("settings:general"), 0, 1) }, "guides", { status: "active", index: 0, view: "step", pinned: "guides" }],
  ])("on moving: %s", (_, state, place, expected) => {
    const moved = tour.moved(state, place);
    expect(pick(moved)).toEqual(expected);
    expect(moved.place).toBe(place);
  });

  it("takes keys: arrows move a step card, Escape pauses a step or the welcome", () => {
    const step = tour.goTo(at("guides"), 2, 1);
    expect(tour.keyed(step, "ArrowRight").index).toBe(3);
    expect(tour.keyed(step, "ArrowLeft").index).toBe(1);
    expect(tour.keyed(step, "Enter")).toBe(step);
    expect(pick(tour.keyed(step, "Escape"))).toMatchObject({ status: "paused", view: "none", index: 2 });
    const welcome = tour.start(at("guides"));
    expect(tour.keyed(welcome, "ArrowRight")).toBe(welcome);
    expect(pick(tour.keyed(welcome, "Escape"))).toMatchObject({ status: "paused", view: "none" });
  });

  it("tries only the export step's control", () => {
    expect(tour.tryIt(tour.goTo(at("guides"), 3, 1)).view).toBe("waiting");
    expect(tour.tryIt(tour.goTo(at("guides"), 4, 1)).view).toBe("step");
  });

  it("points the cards at their targets and waits for step targets longer", () => {
    const step = tour.goTo(at("guides"), 3, 1);
    expect([tour.cardTarget(step), tour.cardTarget(tour.askEnd(step)), tour.cardTarget(tour.end(step)), tour.cardTarget(tour.start(step))]).toEqual([
      "export", "export", "settings", null,
    ]);
    expect([tour.targetWaitMs(step), tour.targetWaitMs(tour.end(step))]).toEqual([2500, 300]);
  });

  it("shows a card only in a wide window, at its own place and outside a try", () => {
    const step = tour.goTo(at("guides"), 3, 1);
    expect([tour.cardShown(step, true), tour.cardShown(step, false), tour.cardShown({ ...step, place: "editor" }, true)]).toEqual([true, false, false]);
    expect(tour.cardShown(tour.tryIt(step), true)).toBe(false);
  });
});

describe("trying a step's menu", () => {
  it.each<[string, [boolean, number][], boolean[]]>([
    ["opened and closed again moves on", [[true, 200], [true, 400], [false, 600]], [false, false, true]],
    ["left open waits", [[true, 200], [true, 1000], [true, 5000]], [false, false, false]],
    ["never opened moves on after 800 ms", [[false, 200], [false, 600], [false, 800]], [false, false, true]],
  ])("a menu %s", (_, reads, expected) => {
    let watch: tour.TryWatch = { opened: false, since: 0 };
    const done = reads.map(([expanded, now]) => {
      const read = tour.watchTry(watch, expanded, now);
      watch = read.watch;
      return read.done;
    });
    expect(done).toEqual(expected);
  });
});
