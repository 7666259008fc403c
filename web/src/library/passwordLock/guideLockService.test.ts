import { beforeAll, describe, expect, it, vi } from "vitest";

import { DEFAULT_POLICY } from "../../shell/policy";
import { createLibraryBridge, createPlatformBridge, type LibraryBridge } from "../../shell/bridge";
import { capabilitiesFor } from "../../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../../shell/fakeTransport";
import { readHistory, type GuideHistory } from "../guideHistory";
import { GuideLockService, type LockServiceSettings } from "./guideLockService";
import { createGuideLocks } from "./guideLocks";
import { LockDialogs, type ListAttempt, type LockedGuide, type ListRequest, type UnlockRequest } from "./lockDialogs";
import { guideKey, type GuideLockStamp, type GuideRef } from "./lockRecords";
import { checkPassword, hashPassword } from "./passwordHash";

const ITERATIONS = 1000;
const STAMP: GuideLockStamp = { by: "Ann", login: "", pc: "", at: "2025-03-01T09:30:00.000Z" };
let hashes: Record<"right" | "other" | "recovery", string>;
beforeAll(async () => {
  hashes = {
    right: await hashPassword("right-password", ITERATIONS),
    other: await hashPassword("other-password", ITERATIONS),
    recovery: await hashPassword("it-recovery", ITERATIONS),
  };
});

const guide = (guideId: string, libraryId = "lib"): GuideRef & { title: string } => ({ libraryId, guideId, title: `Guide ${guideId}` });
const lockedBy = (by: string, password: string) => ({ formatVersion: 1, locked: { ...STAMP, by }, password });
const failure = (code: string, message: string) => ({ code, message });

// The library as its commands answer: side files per guide in memory, every
// call recorded, any command made to fail on request.
function fakeLibrary() {
  const side = new Map<string, { lock: unknown; history: unknown }>();
  const failing = new Map<string, unknown>();
  const files = (args: Record<string, unknown> | undefined) => {
    const key = guideKey({ libraryId: String(args?.libraryId), guideId: String(args?.guideId) });
    if (!side.has(key)) side.set(key, { lock: null, history: null });
    return side.get(key)!;
  };
  const command = (name: string, answer: (call: RecordedCall) => unknown) => (call: RecordedCall) => {
    if (failing.has(name)) throw failing.get(name);
    return answer(call);
  };
  const plain = (name: string) => command(name, () => null);
  const { transport, calls } = fakeTransport({
    library_guide_meta: command("library_guide_meta", ({ args }) => ({ ...files(args) })),
    library_write_guide_lock: command("library_write_guide_lock", ({ args }) => {
      const lock = args?.lock;
      if (lock !== null && typeof (lock as { password?: unknown })?.password !== "string")
        throw failure("invalidRequest", "That isn't a guide lock.");
      files(args).lock = lock;
      return null;
    }),
    library_write_guide_history: command("library_write_guide_history", ({ args }) => {
      if (typeof args?.history !== "object" || args.history === null || Array.isArray(args.history))
        throw failure("invalidRequest", "That isn't a guide history.");
      files(args).history = structuredClone(args.history);
      return null;
    }),
    library_trash_guide: command("library_trash_guide", ({ args }) => {
      files(args).lock = null;
      return { trashId: `${String(args?.guideId)}-1`, guideId: args?.guideId, title: "Guide", deletedAt: STAMP.at };
    }),
    library_move_guide: command("library_move_guide", ({ args }) => {
      const from = files({ libraryId: args?.fromLibraryId, guideId: args?.guideId });
      Object.assign(files({ libraryId: args?.toLibraryId, guideId: args?.guideId }), structuredClone(from));
      return { id: args?.guideId, title: "Guide" };
    }),
    library_open_for_editing: command("library_open_for_editing", () => ({ kind: "editing", lock: {} })),
    library_create_guide: command("library_create_guide", () => ({ guide: { id: "g-new", title: "New" }, steps: [] })),
    ...Object.fromEntries(
      [
        "library_save_guide",
        "library_save_step",
        "library_delete_step",
        "library_resolve_conflict",
        "library_apply_redactions",
        "library_restore_version",
        "library_import_image",
        "library_retake_image",
        "library_release_lock",
      ].map((name) => [name, plain(name)]),
    ),
  });
  const bridge = createLibraryBridge(transport);
  return {
    bridge,
    calls,
    lock: (g: GuideRef, value: unknown) => void (files(g).lock = value),
    history: (g: GuideRef): GuideHistory => readHistory(files(g).history),
    setHistory: (g: GuideRef, value: unknown) => void (files(g).history = value),
    fail: (name: string, error: unknown = failure("storageError", "The folder is offline.")) => void failing.set(name, error),
    heal: (name: string) => void failing.delete(name),
    named: (name: string) => calls.filter((call) => call.command === name),
  };
}

// A dialog stand-in that types the given passwords in turn.
function typing(...passwords: string[]) {
  return vi.fn(async (request: UnlockRequest) => {
    for (const password of passwords) if ((await request.attempt(password)).kind === "unlocked") return true;
    return false;
  });
}

function makeService(overrides: Partial<LockServiceSettings> = {}) {
  const library = fakeLibrary();
  let now = 5_000_000;
  const settings: LockServiceSettings = {
    who: async () => STAMP,
    recoveryPassword: null,
    prompts: { unlock: typing(), list: vi.fn(async () => undefined) },
    iterations: ITERATIONS,
    now: () => now,
    ...overrides,
  };
  const service = new GuideLockService(library.bridge, settings);
  return { service, library, advance: (ms: number) => void (now += ms) };
}

type Guarded = [string, string, (library: LibraryBridge, g: GuideRef) => Promise<unknown>];
const GUARDED: Guarded[] = [
  ["saveGuide", "library_save_guide", (l, g) => l.saveGuide(g.libraryId, g.guideId, { id: g.guideId })],
  ["saveStep", "library_save_step", (l, g) => l.saveStep(g.libraryId, g.guideId, { id: "s1" })],
  ["deleteStep", "library_delete_step", (l, g) => l.deleteStep(g.libraryId, g.guideId, "s1")],
  ["resolveConflict", "library_resolve_conflict", (l, g) => l.resolveConflict(g.libraryId, g.guideId, "s1.json", "keepOurs")],
  ["applyRedactions", "library_apply_redactions", (l, g) => l.applyRedactions(g.libraryId, g.guideId)],
  ["restoreVersion", "library_restore_version", (l, g) => l.restoreVersion(g.libraryId, g.guideId, "v1")],
  ["importImage", "library_import_image", (l, g) => l.importImage(g.libraryId, g.guideId, new Uint8Array([1]))],
  ["retakeImage", "library_retake_image", (l, g) => l.retakeImage(g.libraryId, g.guideId, 0, [], "balanced")],
  ["moveGuide", "library_move_guide", (l, g) => l.moveGuide(g.libraryId, g.guideId, "other")],
  ["trashGuide", "library_trash_guide", (l, g) => l.trashGuide(g.libraryId, g.guideId)],
  ["writeGuideLock", "library_write_guide_lock", (l, g) => l.writeGuideLock(g.libraryId, g.guideId, null)],
];

describe("the guard", () => {
  it.each(GUARDED)("refuses %s on a locked guide until it is unlocked", async (name, command, run) => {
    const { service, library } = makeService();
    const g = guide("g1");
    library.lock(g, lockedBy("Bea", hashes.right));
    await expect(run(service.library, g)).rejects.toMatchObject({ code: "guideLocked", message: "Bea" });
    expect(library.named(command)).toHaveLength(0);
    expect(await service.unlock(g, "right-password")).toEqual({ kind: "unlocked", recovery: false });
    if (name === "writeGuideLock") {
      await expect(run(service.library, g)).rejects.toThrow("guideLockDirect");
      expect(library.named(command)).toHaveLength(0);
    } else {
      await run(service.library, g);
      expect(library.named(command)).toHaveLength(1);
    }
  });

  it("refuses a direct lock write also for a guide without a lock", async () => {
    const { service, library } = makeService();
    await expect(service.library.writeGuideLock("lib", "g1", lockedBy("Me", hashes.right))).rejects.toThrow("guideLockDirect");
    expect(library.named("library_write_guide_lock")).toHaveLength(0);
  });

  it("sends the writes made as the page goes only for a guide open for editing or unlocked here, with no lock to read", async () => {
    const { service, library } = makeService();
    const [open, unlocked, other] = [guide("g1"), guide("g2"), guide("g3")];
    library.lock(unlocked, lockedBy("Bea", hashes.right));
    await service.library.openForEditing(open.libraryId, open.guideId, false);
    await service.unlock(unlocked, "right-password");
    const sent = [open, unlocked, other].map((g) => service.library.keepalive.saveStep(g.libraryId, g.guideId, { id: "s1" }));
    expect(sent).toEqual([true, true, false]);
    expect(library.calls.filter((call) => call.keepalive).map((call) => call.args?.guideId)).toEqual(["g1", "g2"]);
  });

  it("lets writes through when the lock cannot be read, and passes other operations unchanged", async () => {
    const { service, library } = makeService();
    library.fail("library_guide_meta");
    await service.library.saveStep("lib", "g1", { id: "s1" });
    expect(library.named("library_save_step")).toHaveLength(1);
    expect(service.library.loadGuide).toBe(library.bridge.loadGuide);
  });
});

describe("one-off actions", () => {
  it("leave a guide renamed through runOnGuide locked again, also when the action fails", async () => {
    const unlock = typing("wrong-password", "right-password");
    const { service, library } = makeService({ prompts: { unlock, list: vi.fn() } });
    const g = guide("g1");
    library.lock(g, lockedBy("Bea", hashes.right));
    const rename = () => service.library.saveGuide("lib", "g1", { id: "g1", title: "Renamed" });
    expect(await service.runOnGuide(g, "Rename…", rename)).toBe(true);
    expect(unlock.mock.calls[0]![0]).toMatchObject({ target: { title: "Guide g1", locked: { by: "Bea" } }, action: "Rename…" });
    expect(library.named("library_save_guide")).toHaveLength(1);
    expect(service.isOpen(g)).toBe(false);
    await expect(rename()).rejects.toMatchObject({ code: "guideLocked" });

    await expect(service.runOnGuide(g, "Rename…", () => Promise.reject(new Error("offline")))).rejects.toThrow("offline");
    expect(service.isOpen(g)).toBe(false);
  });

  it("keep a guide unlocked to edit writable until its edit lock is released", async () => {
    const { service, library } = makeService({ prompts: { unlock: typing("right-password"), list: vi.fn() } });
    const g = guide("g1");
    library.lock(g, lockedBy("Bea", hashes.right));
    expect(await service.unlockToEdit(g, "Unlock to edit")).toBe(true);
    await service.library.openForEditing("lib", "g1", false);
    await service.library.saveStep("lib", "g1", { id: "s1" });
    await service.library.saveStep("lib", "g1", { id: "s2" });
    await service.library.releaseLock("lib", "g1");
    await expect(service.library.saveStep("lib", "g1", { id: "s3" })).rejects.toMatchObject({ code: "guideLocked" });
  });

  it("answer cancelled without asking when no dialog host is shown", async () => {
    const { service, library } = makeService({ prompts: new LockDialogs() });
    const g = guide("g1");
    library.lock(g, lockedBy("Bea", hashes.right));
    const action = vi.fn(async () => undefined);
    expect(await service.runOnGuide(g, "Rename…", action)).toBe(false);
    expect(await service.unlockToEdit(g, "Unlock to edit")).toBe(false);
    expect(action).not.toHaveBeenCalled();
  });

  it("run at once on a guide without a lock", async () => {
    const unlock = typing();
    const { service } = makeService({ prompts: { unlock, list: vi.fn() } });
    const action = vi.fn(async () => undefined);
    expect(await service.runOnGuide(guide("g1"), "Rename…", action)).toBe(true);
    expect(action).toHaveBeenCalledTimes(1);
    expect(unlock).not.toHaveBeenCalled();
  });
});

describe("unlocking", () => {
  it("refuses the 11th try within 30 s unchecked, waits again after one more wrong try, and clears on the right one", async () => {
    const { service, library, advance } = makeService();
    const g = guide("g1");
    library.lock(g, lockedBy("Bea", hashes.right));
    for (let i = 0; i < 10; i += 1) expect(await service.unlock(g, "nope")).toEqual({ kind: "wrong" });
    const reads = library.named("library_guide_meta").length;
    advance(500);
    expect(await service.unlock(g, "right-password")).toEqual({ kind: "wait", ms: 29_500 });
    expect(library.named("library_guide_meta")).toHaveLength(reads);
    advance(29_500);
    expect(await service.unlock(g, "nope")).toEqual({ kind: "wrong" });
    expect(await service.unlock(g, "right-password")).toEqual({ kind: "wait", ms: 30_000 });
    advance(30_000);
    expect((await service.unlock(g, "right-password")).kind).toBe("unlocked");
    service.relock(g);
    expect(await service.unlock(g, "nope")).toEqual({ kind: "wrong" });
    expect((await service.unlock(g, "right-password")).kind).toBe("unlocked");
  });

  it("opens with the recovery password and notes it in the history", async () => {
    const { service, library } = makeService({ recoveryPassword: hashes.recovery });
    const g = guide("g1");
    library.lock(g, lockedBy("Bea", hashes.right));
    expect(await service.unlock(g, "it-recovery")).toEqual({ kind: "unlocked", recovery: true });
    expect(library.history(g).events).toEqual([{ ...STAMP, kind: "unlockedWithRecovery" }]);
  });
});

describe("several locked guides", () => {
  const locked = (id: string): LockedGuide => ({ ...guide(id), locked: { by: "Bea", at: STAMP.at } });

  // A list dialog stand-in: enters each [guide, password] pair in turn and
  // keeps the answers.
  function listTyping(...entries: [string, string][]) {
    const answers: ListAttempt[] = [];
    const list = vi.fn(async (request: ListRequest) => {
      for (const [id, password] of entries) answers.push(await request.attempt(locked(id), password));
    });
    return { list, answers };
  }

  it("do every guide one password opens", async () => {
    const { list, answers } = listTyping(["g2", "right-password"]);
    const { service, library } = makeService({ prompts: { unlock: typing(), list } });
    const guides = ["g1", "g2", "g3"].map(locked);
    guides.forEach((g) => library.lock(g, lockedBy("Bea", hashes.right)));
    const action = vi.fn((g: LockedGuide) => service.library.trashGuide(g.libraryId, g.guideId));
    await service.runOnLocked(guides, "These guides are locked.", action);
    expect(list.mock.calls[0]![0]).toMatchObject({ targets: guides, body: "These guides are locked." });
    expect(answers).toEqual([{ kind: "done", done: [guides[1], guides[0], guides[2]], failed: [], left: [] }]);
    expect(library.named("library_trash_guide")).toHaveLength(3);
    guides.forEach((g) => expect(service.isOpen(g)).toBe(false));
  });

  it("open only the chosen guide with the recovery password, and collect failures", async () => {
    const { list, answers } = listTyping(["g1", "nope"], ["g2", "it-recovery"], ["g1", "right-password"]);
    const { service, library } = makeService({ recoveryPassword: hashes.recovery, prompts: { unlock: typing(), list } });
    const guides = ["g1", "g2", "g3"].map(locked);
    library.lock(guides[0]!, lockedBy("Bea", hashes.right));
    library.lock(guides[1]!, lockedBy("Bea", hashes.other));
    library.lock(guides[2]!, lockedBy("Bea", hashes.right));
    const offline = failure("storageError", "The folder is offline.");
    const action = vi.fn(async (g: LockedGuide) => {
      if (g.guideId === "g3") throw offline;
    });
    await service.runOnLocked(guides, "Body", action);
    expect(answers[0]).toEqual({ kind: "wrong" });
    expect(answers[1]).toEqual({ kind: "done", done: [guides[1]], failed: [], left: [guides[0], guides[2]] });
    expect(answers[2]).toEqual({
      kind: "done",
      done: [guides[0]],
      failed: [{ target: guides[2], failure: offline }],
      left: [guides[2]],
    });
  });

  it("show nothing for an empty list", async () => {
    const list = vi.fn(async () => undefined);
    const { service } = makeService({ prompts: { unlock: typing(), list } });
    await service.runOnLocked([], "Body", vi.fn());
    expect(list).not.toHaveBeenCalled();
  });
});

describe("changing locks", () => {
  it("lock, change the password and remove the lock, each followed by its history event", async () => {
    const { service, library } = makeService();
    const g = guide("g1");
    const told = vi.fn();
    service.onChange(told);
    library.setHistory(g, { formatVersion: 1, saves: 3 });

    await service.lock(g, "first-password");
    const lockWrite = library.calls.findIndex((c) => c.command === "library_write_guide_lock");
    const eventWrite = library.calls.findIndex((c) => c.command === "library_write_guide_history");
    expect(lockWrite).toBeGreaterThan(-1);
    expect(eventWrite).toBeGreaterThan(lockWrite);
    const record = (await service.lockOf(g))!;
    expect(record).toMatchObject({ formatVersion: 1, locked: STAMP });
    expect(record.password).toMatch(/^pbkdf2-sha256\$1000\$/);
    expect(service.isOpen(g)).toBe(false);

    await expect(service.changePassword(g, "second-password")).rejects.toMatchObject({ code: "guideLocked", message: "Ann" });
    await service.unlock(g, "first-password");
    await service.changePassword(g, "second-password");
    const changed = (await service.lockOf(g))!;
    expect(changed.locked).toEqual(record.locked);
    expect(await checkPassword("second-password", changed.password)).toBe(true);
    expect(service.isOpen(g)).toBe(false);

    await expect(service.removeLock(g)).rejects.toMatchObject({ code: "guideLocked" });
    await service.unlock(g, "second-password");
    await service.removeLock(g);
    expect(await service.lockOf(g)).toBeNull();

    const history = library.history(g);
    expect(history.saves).toBe(3);
    expect(history.events.map((e) => e.kind)).toEqual(["locked", "passwordChanged", "lockRemoved"]);
    expect(told).toHaveBeenCalledTimes(3);
  });

  it("refuse to lock a guide someone locked meanwhile, naming them", async () => {
    const { service, library } = makeService();
    const g = guide("g1");
    library.lock(g, lockedBy("Bea", hashes.other));
    await expect(service.lock(g, "my-password")).rejects.toMatchObject({ code: "guideLocked", message: "Bea" });
    expect(library.named("library_write_guide_lock")).toHaveLength(0);
  });

  it("do nothing to a guide without a lock when removing or changing", async () => {
    const { service, library } = makeService();
    await service.removeLock(guide("g1"));
    await service.changePassword(guide("g1"), "new-password");
    expect(library.named("library_write_guide_lock")).toHaveLength(0);
  });
});

describe("the history", () => {
  it("counts one save for an editing session, however many writes it made", async () => {
    const { service, library } = makeService();
    const g = guide("g1");
    await service.library.openForEditing("lib", "g1", false);
    for (const id of ["s1", "s2", "s3"]) await service.library.saveStep("lib", "g1", { id });
    expect(library.named("library_write_guide_history")).toHaveLength(0);
    await service.library.releaseLock("lib", "g1");
    expect(library.named("library_write_guide_history")).toHaveLength(1);
    expect(library.history(g)).toMatchObject({ saves: 1, lastSaved: STAMP });
  });

  it("counts a save for each write to a guide not open for editing", async () => {
    const { service, library } = makeService();
    await service.library.saveGuide("lib", "g1", { id: "g1" });
    await service.library.saveGuide("lib", "g1", { id: "g1" });
    expect(library.history(guide("g1")).saves).toBe(2);
  });

  it("writes nothing when the history cannot be read, but replaces one that does not match", async () => {
    const { service, library } = makeService();
    const g = guide("g1");
    library.setHistory(g, { formatVersion: 1, saves: 41 });
    library.fail("library_guide_meta");
    await service.library.saveGuide("lib", "g1", { id: "g1" });
    expect(library.named("library_write_guide_history")).toHaveLength(0);
    library.heal("library_guide_meta");
    library.setHistory(g, { formatVersion: 1, saves: -1 });
    await service.library.saveGuide("lib", "g1", { id: "g1" });
    expect(library.history(g)).toMatchObject({ saves: 1 });
  });

  it("starts a created guide's history", async () => {
    const { service, library } = makeService();
    await service.library.createGuide("lib", "New");
    expect(library.named("library_write_guide_history")[0]!.args).toEqual({
      libraryId: "lib",
      guideId: "g-new",
      history: { formatVersion: 1, saves: 0, created: STAMP, lastSaved: null, events: [] },
    });
  });

  it("counts a changed guide's save on the moved guide in its new library", async () => {
    const { service, library } = makeService();
    await service.library.openForEditing("lib", "g1", false);
    await service.library.saveStep("lib", "g1", { id: "s1" });
    await service.library.moveGuide("lib", "g1", "archive");
    expect(library.history(guide("g1", "archive")).saves).toBe(1);
    expect(library.history(guide("g1")).saves).toBe(0);
  });

  it("notes the bin on a locked guide before the move, and puts the history back when the bin fails", async () => {
    const { service, library } = makeService();
    const g = guide("g1");
    const before = { formatVersion: 1, saves: 4, created: STAMP, lastSaved: null, events: [] };
    library.lock(g, lockedBy("Bea", hashes.right));
    library.setHistory(g, before);
    await service.unlock(g, "right-password");
    library.fail("library_trash_guide", failure("storageError", "Access denied."));
    await expect(service.library.trashGuide("lib", "g1")).rejects.toMatchObject({ message: "Access denied." });
    const writes = library.named("library_write_guide_history").map((c) => (c.args!.history as GuideHistory).events.length);
    expect(writes).toEqual([1, 0]);
    expect(library.history(g)).toEqual(before);
    expect(service.isOpen(g)).toBe(true);

    library.heal("library_trash_guide");
    await service.library.trashGuide("lib", "g1");
    expect(library.history(g).events).toEqual([{ ...STAMP, kind: "binned" }]);
    expect(service.isOpen(g)).toBe(false);
  });
});

describe("the main window's locks", () => {
  it("stamp with the author's name and this PC, and take the policy's recovery hash", async () => {
    const library = fakeLibrary();
    const platform = createPlatformBridge(
      fakeTransport({
        recorder_get_preferences: { displayName: " Ann Lee ", libraryFolder: "C:\\Guides" },
        identity_machine: { pc: "PC-7", login: "ann" },
      }).transport,
      capabilitiesFor("Windows"),
    );
    const policy = { ...DEFAULT_POLICY, recordPcAndLogin: true, guideLockRecoveryPassword: hashes.recovery };
    const { service, dialogs } = createGuideLocks({ library: library.bridge, platform, policy, someone: () => "Someone" });
    const g = guide("g1");
    library.lock(g, lockedBy("Bea", hashes.right));
    expect(await service.runOnGuide(g, "Rename…", vi.fn())).toBe(false); // no host attached to `dialogs`
    expect(await dialogs.count({ title: "", count: 2, yes: "" })).toBe(false);
    expect(await service.unlock(g, "it-recovery")).toEqual({ kind: "unlocked", recovery: true });
    expect(library.history(g).events).toEqual([
      { by: "Ann Lee", login: "ann", pc: "PC-7", at: expect.stringMatching(/^\d{4}-\d\d-\d\dT.*Z$/), kind: "unlockedWithRecovery" },
    ]);
  });
});
