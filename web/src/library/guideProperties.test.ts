import { describe, expect, it } from "vitest";

import { Translation } from "../i18n/translation";
import { createLibraryBridge } from "../shell/bridge";
import { fakeTransport } from "../shell/fakeTransport";
import { dateTimeText, loadProperties, propertyEvents, propertyRows, sizeText, type Translate } from "./guideProperties";

const translation = new Translation(() => null);
const t = translation.translate as Translate;

const GUIDE = {
  id: "g1",
  title: "Reset a password",
  createdAt: "2024-01-05T08:00:00.000Z",
  createdBy: "Cal",
  updatedAt: "2024-02-07T16:45:00.000Z",
  updatedBy: "Dee",
  language: "de",
  translations: { fr: {}, en: {} },
  formatVersion: 1,
};
const STEP = { sortKey: "a", action: "click", actionText: "", textParts: { verb: "", target: "", kind: "" }, showValue: false };
const steps = [
  { ...STEP, id: "s1", kind: "interaction" },
  { ...STEP, id: "s2", kind: "interaction" },
  { ...STEP, id: "s3", kind: "block" },
].map((s) => ({
  ...s,
  context: { app: null, windowTitle: "" },
  target: null,
  media: null,
  highlight: null,
  capturedAt: "",
  updatedAt: "",
  formatVersion: 1,
}));
const at = (time: string) => dateTimeText(time, "en");
const stamp = (by: string, login: string, pc: string, time: string) => ({ by, login, pc, at: time });

function library(answers: Record<string, unknown> = {}) {
  const { transport } = fakeTransport({
    library_load_guide: { guide: GUIDE, steps },
    library_list_versions: [{}, {}],
    library_guide_stats: { pictures: 7, bytes: 5_452_595 },
    library_guide_meta: { lock: null, history: null },
    library_list_libraries: [{ id: "lib", name: "Team guides", path: "C:\\Guides" }],
    ...answers,
  });
  return createLibraryBridge(transport);
}

const load = (answers: Record<string, unknown> = {}) => loadProperties(library(answers), { libraryId: "lib", guideId: "g1" });
const rowsOf = async (answers: Record<string, unknown> = {}) =>
  Object.fromEntries(propertyRows(await load(answers), t, "en").map((row) => [row.label, row.value]));
const rejecting = (code: string) => () => Promise.reject({ code, message: "x" });

describe("the properties rows", () => {
  it("fall back to the guide record for a guide without history", async () => {
    expect(await rowsOf()).toEqual({
      Library: "Team guides",
      Folder: "C:\\Guides",
      Created: `Cal, ${at(GUIDE.createdAt)}`,
      "Last saved": `Dee, ${at(GUIDE.updatedAt)}`,
      Saves: "0 saves",
      Versions: "2",
      // A content block is a step of the guide as much as a click is.
      Steps: "3",
      Pictures: "7",
      Size: "5.2 MB",
      Languages: "Deutsch, Français, English",
      Locked: "Not locked",
    });
  });

  it("show the history's stamps with who and where, an empty side not recorded", async () => {
    const history = {
      formatVersion: 1,
      saves: 1,
      created: stamp("Ann", "ann", "PC-7", "2025-03-01T09:30:00.000Z"),
      lastSaved: stamp("Bea", "", "PC-9", "2025-03-02T10:00:00.000Z"),
    };
    const lock = { formatVersion: 1, locked: stamp("Ann", "ann", "", "2025-03-03T11:00:00.000Z"), password: "x" };
    const rows = await rowsOf({ library_guide_meta: { lock, history } });
    expect(rows.Created).toBe(`Ann, ${at(history.created.at)} · ann on PC-7`);
    expect(rows["Last saved"]).toBe(`Bea, ${at(history.lastSaved.at)} · not recorded on PC-9`);
    expect(rows.Saves).toBe("1 save");
    expect(rows.Locked).toBe(`Ann, ${at(lock.locked.at)} · ann on not recorded`);
  });

  it("leave out the pictures and size when the statistics fail, and count failed versions as none", async () => {
    const rows = await rowsOf({ library_guide_stats: rejecting("storageError"), library_list_versions: rejecting("storageError") });
    expect(rows).not.toHaveProperty("Pictures");
    expect(rows).not.toHaveProperty("Size");
    expect(rows.Versions).toBe("0");
  });

  it("leave out the folder of a library without one", async () => {
    expect(await rowsOf({ library_list_libraries: [{ id: "lib", name: "Team guides", path: "" }] })).not.toHaveProperty("Folder");
  });

  it.each([["library_load_guide"], ["library_guide_meta"]])("fail when %s fails", async (command) => {
    await expect(load({ [command]: rejecting("guideNotFound") })).rejects.toMatchObject({ code: "guideNotFound" });
  });

  it("list the lock history newest first, an unknown kind as itself", async () => {
    const events = [
      { ...stamp("Ann", "", "", "2025-03-01T09:30:00.000Z"), kind: "locked" },
      { ...stamp("Bea", "", "", "2025-03-02T09:30:00.000Z"), kind: "unlockedWithRecovery" },
      { ...stamp("Cal", "", "", "2025-03-03T09:30:00.000Z"), kind: "archived" },
    ];
    const data = await load({ library_guide_meta: { lock: null, history: { formatVersion: 1, events } } });
    expect(propertyEvents(data, t, "en")).toEqual([
      { label: "archived", stamp: `Cal, ${at(events[2]!.at)}` },
      { label: "Unlocked with the IT recovery password:", stamp: `Bea, ${at(events[1]!.at)}` },
      { label: "Locked:", stamp: `Ann, ${at(events[0]!.at)}` },
    ]);
  });
});

describe("size text", () => {
  it.each([
    [0, "1 KB"],
    [512, "1 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [5_452_595, "5.2 MB"],
  ])("%d bytes read %s", (bytes, text) => expect(sizeText(bytes)).toBe(text));
});
