import { describe, expect, it } from "vitest";

import { compareByKeyThenId, keyBetween, SortKeyError, spreadKeys } from "./sortKeys";

describe("keyBetween", () => {
  it.each([
    [null, null, "i"],
    ["i", null, "r"],
    [null, "i", "9"],
    ["0000000001", "0000000002", "0000000001i"],
    ["a", "b", "ai"],
    ["z", null, "zi"],
    ["zz", null, "zz" + "i"],
    ["1", "1i", "19"],
    ["1", "2i", "2"],
    ["10", null, "j"],
    [null, "01", "00i"],
  ])("between %j and %j is %j", (before, after, key) => {
    expect(keyBetween(before, after)).toBe(key);
  });

  it.each([
    ["0000000001", "00000000010"],
    ["1", "1"],
    ["2", "1"],
    [null, "0"],
  ])("between %j and %j there is none", (before, after) => {
    expect(keyBetween(before, after)).toBeNull();
  });

  it("stays strictly between its neighbours through a long run of insertions", () => {
    let low = "0000000001";
    const high = "0000000002";
    for (let i = 0; i < 40; i++) {
      const key = keyBetween(low, high);
      expect(key).not.toBeNull();
      expect(key! > low && key! < high).toBe(true);
      low = key!;
    }
  });

  it("gives up rather than make a key longer than 64 characters", () => {
    expect(keyBetween("z".repeat(64), null)).toBeNull();
    expect(keyBetween("z".repeat(63), null)).toBe("z".repeat(63) + "i");
  });

  it.each([["A", null], [null, "i-"], ["", "i"]])("refuses %j … %j", (before, after) => {
    const bad = before ?? after;
    expect(() => keyBetween(before, after)).toThrow(new SortKeyError(bad!));
    expect(() => keyBetween(before, after)).toThrow(`Invalid sort key: ${bad}`);
  });
});

describe("spreadKeys", () => {
  it.each([
    [0, []],
    [1, ["i"]],
    [3, ["9", "i", "r"]],
    [5, ["6", "c", "i", "o", "u"]],
  ])("spreads %i keys as %j", (count, keys) => {
    expect(spreadKeys(count)).toEqual(keys);
  });

  // 35 and 1295 keys sit where a floating-point logarithm of 36, 1296 … may
  // land on either side of a whole number; the key width must still follow
  // the whole-number rule.
  it.each([
    [35, "1"],
    [36, "0z"],
    [1295, "01"],
    [1296, "00zz"],
  ])("spreads %i keys starting at %j, distinct and sorted", (count, first) => {
    const keys = spreadKeys(count);
    expect(keys).toHaveLength(count);
    expect(keys[0]).toBe(first);
    for (let i = 1; i < keys.length; i++) expect(keys[i - 1]! < keys[i]!).toBe(true);
  });
});

describe("step order", () => {
  it("sorts by key, then by id, both as plain strings", () => {
    const steps = [
      { sortKey: "i", id: "b" },
      { sortKey: "9", id: "z" },
      { sortKey: "i", id: "a" },
      { sortKey: "90", id: "c" },
    ];
    expect([...steps].sort(compareByKeyThenId).map((s) => s.id)).toEqual(["z", "c", "a", "b"]);
  });
});
