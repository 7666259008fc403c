import { describe, expect, it } from "vitest";

import { dateFieldOrder, formatDate, formatSize, formatTime, parseTypedDate, relativeEditTime, type Texts } from "./formats";
import { Translation } from "./translation";

describe("formatSize", () => {
  it.each([
    [0, "0 bytes"], [1023, "1023 bytes"], [1024, "1 KB"], [1536, "1.5 KB"], [102_400, "100 KB"],
    [157_286_400, "150 MB"], [5 * 1024 ** 3, "5 GB"], [3 * 1024 ** 5, "3072 TB"],
  ])("%i bytes is %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("dates", () => {
  const newYearsEve = new Date(2026, 11, 31, 9, 5);

  it("writes English dates day first with slashes and times on a 24-hour clock", () => {
    expect(formatDate(newYearsEve, "en")).toBe("31/12/2026");
    expect(formatTime(new Date(2026, 0, 2, 21, 7), "en")).toBe("21:07");
  });

  it("uses the locale's own short date elsewhere, and English where the platform has none", () => {
    expect(formatDate(newYearsEve, "de")).toBe("31.12.2026");
    expect(formatDate(newYearsEve, "qq")).toBe("31/12/2026");
    expect(dateFieldOrder("ja")).toEqual(["year", "month", "day"]);
    expect(dateFieldOrder("qq")).toEqual(["day", "month", "year"]);
  });

  it.each([
    ["31/12/26", "en", "2026-12-31"],
    ["1-2-2027", "en", "2027-02-01"],
    ["29.02.2028", "de", "2028-02-29"],
    ["31.02.2026", "de", null],
    ["29/02/2026", "en", null],
    ["31/12", "en", null],
    ["31/12/10000", "en", null],
    ["0/12/2026", "en", null],
    ["2026/12/31", "ja", "2026-12-31"],
  ])("typed %j in %s is %j", (text, code, iso) => {
    expect(parseTypedDate(text, code)).toBe(iso);
  });
});

describe("relativeEditTime", () => {
  const translation = new Translation(() => null);
  const texts: Texts = { language: "en", translate: translation.translate };
  const now = new Date(2026, 5, 15, 1, 30);
  const ago = (ms: number) => new Date(now.getTime() - ms);

  it.each([
    [ago(30_000), "Edited just now"],
    [ago(60_000), "Edited 1 minute ago"],
    [ago(59 * 60_000), "Edited 59 minutes ago"],
    [new Date(2026, 5, 15, 0, 10), "Edited 1 hour ago"],
    [new Date(2026, 5, 14, 22, 30), "Edited yesterday"],
    [new Date(2026, 5, 12, 23, 0), "Edited 3 days ago"],
    [new Date(2026, 5, 7, 12, 0), "07/06/2026"],
    ["not a time", ""],
  ])("%j reads %j", (stamp, text) => {
    expect(relativeEditTime(stamp, now, texts)).toBe(text);
  });
});
