// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";

import { DEFAULT_POLICY } from "../../shell/policy";
import { emptyHistory, MAX_HISTORY_EVENTS, readHistory, withEvent } from "../guideHistory";
import { passwordProblem, readLockRecord, stampMaker, type GuideLockStamp } from "./lockRecords";
import { waitSeconds, WrongTries } from "./wrongTries";

afterEach(() => localStorage.clear());

const STAMP: GuideLockStamp = { by: "Ann", login: "ann", pc: "PC-7", at: "2025-03-01T09:30:00.000Z" };

describe("password rules", () => {
  it.each([
    ["12345", "short"],
    ["123456", null],
    ["x".repeat(200), null],
    ["x".repeat(201), "long"],
    ["abcde😀", null], // five letters and an emoji are six characters
    ["abcd😀", "short"],
  ])("%j is %s", (password, problem) => expect(passwordProblem(password)).toBe(problem));

  it("asks for the same password twice", () => {
    expect(passwordProblem("secret-1", "secret-2")).toBe("mismatch");
    expect(passwordProblem("short", "other")).toBe("short");
  });
});

describe("wrong tries", () => {
  it("refuse the 11th try within 30 s, start another wait after it, and clear on a right one", () => {
    let now = 1_000_000;
    const tries = new WrongTries(() => now);
    for (let i = 0; i < 9; i += 1) tries.failed("g");
    expect(tries.waitFor("g")).toBe(0);
    tries.failed("g");
    expect(tries.waitFor("g")).toBe(30_000);
    now += 29_001;
    expect(waitSeconds(tries.waitFor("g"))).toBe(1);
    now += 999;
    expect(tries.waitFor("g")).toBe(0);
    tries.failed("g");
    expect(tries.waitFor("g")).toBe(30_000);
    expect(tries.waitFor("other")).toBe(0);
    tries.succeeded("g");
    tries.failed("g");
    expect(tries.waitFor("g")).toBe(0);
  });

  it("round the wait up to whole seconds", () => {
    expect([30_000, 29_001, 1, 0].map(waitSeconds)).toEqual([30, 30, 1, 0]);
  });
});

describe("stamps", () => {
  const at = new Date("2025-03-01T09:30:00.000Z");
  const make = (options: { author?: string; policy?: boolean | null; local?: string; machine?: () => Promise<unknown> }) => {
    if (options.local !== undefined) localStorage.setItem("zuvrak-pavix-record-pc-and-login", options.local);
    return stampMaker({
      author: () => options.author ?? "Ann",
      someone: () => "Someone",
      policy: { ...DEFAULT_POLICY, recordPcAndLogin: options.policy ?? null },
      machine: options.machine ?? (async () => ({ pc: "PC-7", login: "ann" })),
      now: () => at,
    })();
  };

  it("name the trimmed author, or Someone", async () => {
    expect(await make({ author: "  Ann Lee \n" })).toEqual({ by: "Ann Lee", login: "ann", pc: "PC-7", at: at.toISOString() });
    expect((await make({ author: "   " })).by).toBe("Someone");
  });

  it.each([
    [null, undefined, true],
    [null, "false", false],
    [null, "no", true],
    [true, "false", true],
    [false, undefined, false],
  ])("policy %s and local %j record the PC and login: %s", async (policy, local, recorded) => {
    const stamp = await make({ policy, ...(local === undefined ? {} : { local }) });
    expect([stamp.login, stamp.pc]).toEqual(recorded ? ["ann", "PC-7"] : ["", ""]);
  });

  it("leave both empty when identity_machine fails", async () => {
    const stamp = await make({ machine: () => Promise.reject({ code: "notReady", message: "" }) });
    expect(stamp).toMatchObject({ by: "Ann", login: "", pc: "" });
  });
});

describe("lock records", () => {
  const record = { formatVersion: 1, locked: { by: "Ann", at: STAMP.at }, password: "pbkdf2-sha256$600000$a$b" };

  it("fill login and pc of a stamp without them", () => {
    expect(readLockRecord(record)).toEqual({ ...record, locked: { ...record.locked, login: "", pc: "" } });
  });

  it.each([
    ["nothing", null],
    ["text", "locked"],
    ["a later format", { ...record, formatVersion: 2 }],
    ["no password", { ...record, password: undefined }],
    ["a long password text", { ...record, password: "x".repeat(401) }],
    ["no stamp", { ...record, locked: undefined }],
    ["a long name", { ...record, locked: { ...record.locked, by: "x".repeat(201) } }],
  ])("read %s as no lock", (_, value) => expect(readLockRecord(value)).toBeNull());
});

describe("guide history", () => {
  const events = (count: number) => Array.from({ length: count }, (_, i) => ({ ...STAMP, kind: i % 2 ? "locked" : "binned" }));

  it("reads missing members with their defaults and keeps unknown kinds", () => {
    const history = readHistory({ formatVersion: 1, events: [{ ...STAMP, kind: "archived" }] });
    expect(history).toEqual({ ...emptyHistory(), events: [{ ...STAMP, kind: "archived" }] });
  });

  it.each([
    ["201 events", { formatVersion: 1, events: events(201) }],
    ["1,000,000,001 saves", { formatVersion: 1, saves: 1_000_000_001 }],
    ["a fractional count", { formatVersion: 1, saves: 1.5 }],
    ["a later format", { formatVersion: 2 }],
    ["nothing", null],
  ])("reads %s as empty", (_, value) => expect(readHistory(value)).toEqual(emptyHistory()));

  it("drops the oldest event for the 201st", () => {
    const full = readHistory({ formatVersion: 1, saves: 1_000_000_000, events: events(MAX_HISTORY_EVENTS) });
    expect(full.events).toHaveLength(200);
    const next = withEvent(full, "lockRemoved", { ...STAMP, by: "Bea" });
    expect(next.events).toHaveLength(200);
    expect(next.events[0]).toEqual(full.events[1]);
    expect(next.events[199]).toEqual({ ...STAMP, by: "Bea", kind: "lockRemoved" });
  });
});
