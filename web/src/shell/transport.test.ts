import { describe, expect, it } from "vitest";

import { windowToken } from "./transport";

function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, value) => void items.set(key, value),
  };
}

describe("window token", () => {
  it("comes from the fragment and outlives a reload", () => {
    const storage = memoryStorage();
    expect(windowToken({ hash: "#token=ab12" } as Location, storage)).toBe("ab12");
    expect(windowToken({ hash: "" } as Location, storage)).toBe("ab12");
    expect(windowToken({ hash: "#other=1&token=cd34" } as Location, storage)).toBe("cd34");
  });
  it("is empty when there is none", () => {
    expect(windowToken({ hash: "#token=" } as Location, memoryStorage())).toBe("");
    expect(windowToken({ hash: "" } as Location, null)).toBe("");
  });
});
