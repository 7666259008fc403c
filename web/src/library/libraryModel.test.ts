// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";

import { Translation } from "../i18n/translation";
import {
  chooseLibrary,
  guidesOfView,
  hitLine,
  needsReview,
  pendingBanner,
  readRecent,
  readSearchHits,
  recentGuides,
  rememberOpened,
  searchGuides,
  sortGuides,
  tagCounts,
  timeSinceEdit,
  viewHeading,
  type GuideSummary,
  type LibraryInfo,
  type SortOrder,
  type Translate,
} from "./libraryModel";

const t = new Translation(() => null).translate as Translate;

const guide = (id: string, more: Partial<GuideSummary> = {}): GuideSummary => ({
  id,
  title: id,
  updatedAt: "2026-01-01T00:00:00.000Z",
  stepCount: 1,
  tags: [],
  owner: null,
  reviewBy: null,
  thumbnailMediaId: null,
  openComments: 0,
  locked: null,
  ...more,
});
const library = (id: string, more: Partial<LibraryInfo> = {}): LibraryInfo => ({
  id,
  name: `Library ${id}`,
  path: `/guides/${id}`,
  isDefault: false,
  managed: false,
  synced: false,
  guideCount: 0,
  ...more,
});

const RECENT = "zuvrak-pavix-recent";

describe("the recent list", () => {
  beforeEach(() => localStorage.clear());

  it("keeps 20, drops the oldest for a 21st and moves a reopened guide to the front", () => {
    for (let i = 1; i <= 21; i++) rememberOpened("a", `g${i}`);
    let recent = readRecent();
    expect(recent).toHaveLength(20);
    expect(recent[0]).toBe("a/g21");
    expect(recent).not.toContain("a/g1");
    rememberOpened("a", "g5");
    recent = readRecent();
    expect(recent[0]).toBe("a/g5");
    expect(recent.filter((entry) => entry === "a/g5")).toHaveLength(1);
    expect(recent).toHaveLength(20);
  });

  it.each([
    ["a record", '{"a":"a/g1"}', []],
    ["broken JSON", "[", []],
    ["a list with other things in it", '["a/g1", 5, null, {"x":1}, "b/g2"]', ["a/g1", "b/g2"]],
  ])("reads %s", (_name, stored, expected) => {
    localStorage.setItem(RECENT, stored);
    expect(readRecent()).toEqual(expected);
  });

  it("shows only this library's guides that still exist, in the list's order", () => {
    const guides = [guide("g1"), guide("g2"), guide("g3")];
    const recent = ["b/g1", "a/g3", "a/gone", "a/g1", "ab/g2"];
    expect(recentGuides(recent, "a", guides).map((g) => g.id)).toEqual(["g3", "g1"]);
    expect(guidesOfView({ kind: "recent" }, guides, "a", recent, new Date()).map((g) => g.id)).toEqual(["g3", "g1"]);
  });
});

describe("views", () => {
  it("needs review only once the review date has passed (UTC)", () => {
    const now = new Date("2026-03-10T23:30:00.000Z");
    expect(needsReview(guide("g", { reviewBy: "2026-03-10" }), now)).toBe(false);
    expect(needsReview(guide("g", { reviewBy: "2026-03-09" }), now)).toBe(true);
    expect(needsReview(guide("g"), now)).toBe(false);
  });

  it("filters by tag, review and lock", () => {
    const now = new Date("2026-03-10T12:00:00.000Z");
    const guides = [
      guide("g1", { tags: ["HR", "IT"] }),
      guide("g2", { reviewBy: "2026-01-01" }),
      guide("g3", { locked: { by: "Ann", at: "2026-01-01T00:00:00Z" } }),
    ];
    const ids = (view: Parameters<typeof guidesOfView>[0]) => guidesOfView(view, guides, "a", [], now).map((g) => g.id);
    expect(ids({ kind: "all" })).toEqual(["g1", "g2", "g3"]);
    expect(ids({ kind: "tag", tag: "IT" })).toEqual(["g1"]);
    expect(ids({ kind: "review" })).toEqual(["g2"]);
    expect(ids({ kind: "locked" })).toEqual(["g3"]);
    expect(ids({ kind: "trash" })).toEqual([]);
  });

  it("heads each view, naming the library only when there are several", () => {
    const one = [library("a")];
    const two = [library("a"), library("b")];
    expect(viewHeading({ kind: "tag", tag: "Onboarding" }, two, "a", t)).toBe("Onboarding");
    expect(viewHeading({ kind: "recent" }, two, "a", t)).toBe("Recently opened");
    expect(viewHeading({ kind: "review" }, two, "a", t)).toBe("Needs review");
    expect(viewHeading({ kind: "locked" }, two, "a", t)).toBe("Locked");
    expect(viewHeading({ kind: "all" }, two, "b", t)).toBe("Library b");
    expect(viewHeading({ kind: "all" }, one, "a", t)).toBe("All guides");
  });

  it("counts tags, sorted by name in en-GB order", () => {
    const guides = [guide("g1", { tags: ["beta", "Äpfel"] }), guide("g2", { tags: ["beta", "zebra", "apple"] })];
    expect(tagCounts(guides)).toEqual([
      { tag: "Äpfel", count: 1 },
      { tag: "apple", count: 1 },
      { tag: "beta", count: 2 },
      { tag: "zebra", count: 1 },
    ]);
  });

  it("chooses the preferred library, else the default, else the first", () => {
    const libraries = [library("a"), library("b", { isDefault: true }), library("c")];
    expect(chooseLibrary(libraries, "c")?.id).toBe("c");
    expect(chooseLibrary(libraries, "gone")?.id).toBe("b");
    expect(chooseLibrary([library("a"), library("c")], null)?.id).toBe("a");
    expect(chooseLibrary([], "a")).toBeNull();
  });
});

describe("sorting", () => {
  const guides = [
    guide("b", { title: "beta", updatedAt: "2026-01-02T00:00:00.000Z", stepCount: 3 }),
    guide("a", { title: "Alpha", updatedAt: "2026-01-03T00:00:00.000Z", stepCount: 3 }),
    guide("c", { title: "Éclair", updatedAt: "2026-01-01T00:00:00.000Z", stepCount: 5 }),
    guide("d", { title: "delta", updatedAt: "2026-01-04T00:00:00.000Z", stepCount: 1 }),
  ];
  it.each<[SortOrder, string[]]>([
    ["updated", ["d", "a", "b", "c"]],
    ["updatedOldest", ["c", "b", "a", "d"]],
    ["title", ["a", "b", "d", "c"]],
    ["titleReverse", ["c", "d", "b", "a"]],
    ["steps", ["c", "a", "b", "d"]],
    ["stepsFewest", ["d", "a", "b", "c"]],
  ])("orders by %s", (order, ids) => {
    expect(sortGuides(guides, order).map((g) => g.id)).toEqual(ids);
  });
});

describe("the local search", () => {
  const guides = [
    guide("g1", { title: "Überblick", tags: ["Finance"] }),
    guide("g2", { title: "Payroll run", owner: "Zoë" }),
    guide("g3", { title: "Expenses" }),
  ];
  const ids = (query: string, hits = new Map()) => searchGuides(guides, query, hits).map((g) => g.id);

  it("folds accents and case and wants every word", () => {
    expect(ids("uber")).toEqual(["g1"]);
    expect(ids("  ")).toEqual(["g1", "g2", "g3"]);
    expect(ids("zoe payroll")).toEqual(["g2"]);
    expect(ids("finance ÜBER")).toEqual(["g1"]);
    expect(ids("finance payroll")).toEqual([]);
  });

  it("reads the library's hits as the back end writes them", () => {
    const hits = readSearchHits([
      { guideId: "g1", foundIn: null },
      { guideId: "g2", foundIn: { stepNumber: 2, snippet: "attach the receipt" } },
      { guideId: "g3", foundIn: { stepNumber: null, snippet: "…the intro" } },
      { foundIn: null },
    ]);
    expect(hits.map((hit) => hit.guideId)).toEqual(["g1", "g2", "g3"]);
    expect(hits[0]!.foundIn).toBeNull();
    expect(hitLine(hits[1]!.foundIn!, t)).toBe("Step 2: attach the receipt");
    expect(hitLine(hits[2]!.foundIn!, t)).toBe("Found in: …the intro");
  });

  it("adds the guides the library's search found", () => {
    const hits = new Map([["g3", { guideId: "g3", foundIn: { stepNumber: 2, snippet: "receipt" } }]]);
    expect(ids("receipt", hits)).toEqual(["g3"]);
  });
});

describe("time since the last edit", () => {
  // Local times, so the calendar-day rules hold in any time zone.
  const now = new Date(2026, 2, 10, 14, 0, 0);
  const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();
  const minute = 60_000;
  it.each([
    ["unreadable", "yesterday-ish", ""],
    ["empty", "", ""],
    ["30 s", ago(30_000), "Edited just now"],
    ["1 min", ago(minute), "Edited 1 minute ago"],
    ["59 min", ago(59 * minute), "Edited 59 minutes ago"],
    ["3 h on the same day", ago(180 * minute), "Edited 3 hours ago"],
    ["3 h but yesterday", new Date(2026, 2, 9, 23, 0).toISOString(), "Edited yesterday"],
    ["6 days", new Date(2026, 2, 4, 18, 0).toISOString(), "Edited 6 days ago"],
    ["7 days", new Date(2026, 2, 3, 9, 0).toISOString(), "03/03/2026"],
  ])("%s", (_name, updatedAt, expected) => {
    const at = _name === "3 h but yesterday" ? new Date(2026, 2, 10, 2, 0) : now;
    expect(timeSinceEdit(updatedAt, at, t, "en")).toBe(expected);
  });
});

describe("banners of unfinished recordings", () => {
  it.each([
    [{ savedGuideId: "g1", stepCount: 4 }, "A saved recording needs tidying up", "“Payroll” was saved, but its temporary files are still here."],
    [{ savedGuideId: null, stepCount: null }, "A recording is not saved yet", "“Payroll”. Nothing is lost until you discard it."],
    [{ savedGuideId: null, stepCount: 1 }, "A recording is not saved yet", "“Payroll”, 1 step. Nothing is lost until you discard it."],
    [{ savedGuideId: null, stepCount: 2 }, "A recording is not saved yet", "“Payroll”, 2 steps. Nothing is lost until you discard it."],
  ])("%o", (pending, heading, text) => {
    expect(pendingBanner({ sessionId: "s1", title: "Payroll", ...pending }, t)).toEqual({ heading, text });
  });
});
