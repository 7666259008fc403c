// The export run over fake writers: names, passes, pictures, extras,
// destinations, the package and the failure reason.
import { afterEach, describe, expect, it, vi } from "vitest";
import { LANGUAGE_CODES } from "../../shell/languages";
import type { StepV1 } from "../../documents/schema";
import { DEFAULT_POLICY } from "../../shell/policy";
import { step } from "../../wording/testRecords";
import type { ExportModel } from "../model";
import type { ExportPicture } from "../pictures";
import { createExportOrchestrator, type ExportDependencies, exportFailureReason, exportFileName, type ExportRequest, readExportChoices } from "./orchestrator";
import { cmapFont, EXPORT_DAY, exportHarness, type ExportHarnessOptions, exportRequest, familyOf, header } from "./runFixtures";

type Rendered = { writer: string; model: ExportModel; further?: ExportModel[] };

function fakeWriters(rendered: Rendered[]): ExportDependencies["writers"] {
  const bytes = (model: ExportModel) => new TextEncoder().encode(`${model.language}:${model.title}`);
  return {
    pdf: async (model) => (rendered.push({ writer: "pdf", model }), bytes(model)),
    word: async (model) => (rendered.push({ writer: "word", model }), bytes(model)),
    page: async (model, _fonts, further = []) => (rendered.push({ writer: "page", model, further: [...further] }), `page:${model.language}`),
  };
}

function setUp(options: ExportHarnessOptions = {}, extra: Partial<ExportDependencies> = {}) {
  const harness = exportHarness(options);
  const rendered: Rendered[] = [];
  const run = createExportOrchestrator({ ...harness.deps, writers: fakeWriters(rendered), ...extra });
  return { ...harness, rendered, run };
}

const inFolder = (fields: Partial<ExportRequest> = {}, guideFields: Parameters<typeof exportRequest>[1] = {}) =>
  exportRequest({ ...fields, choices: { ...exportRequest().choices, folder: "D:\\Exports", ...fields.choices } }, guideFields);

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("exportFileName", () => {
  it.each([
    ["How to add a supplier", null, "en", "How to add a supplier - 12-12-2026.pdf"],
    ["How to add a supplier", "de", "en", "How to add a supplier (Deutsch) - 12-12-2026.pdf"],
    ['\\/:*?"<>|', null, "en", "Guide - 12-12-2026.pdf"],
    ["Tabs\tand\nlines   here ", null, "en", "Tabs and lines here - 12-12-2026.pdf"],
    ["How to add a supplier", null, "de", "How to add a supplier - 12.12.2026.pdf"],
  ])("names %j in %s with a %s interface", (title, language, ui, expected) => {
    expect(exportFileName(title, "pdf", EXPORT_DAY, language, ui)).toBe(expected);
  });
});

describe("passes", () => {
  it("writes the request's language, then each further language once, each named with its language", async () => {
    const { run, written, rendered } = setUp();
    const request = inFolder({ language: "de", alsoIn: ["fr", "de", "it"] });
    const result = await run.runExport(request);
    expect(rendered.map((r) => r.model.language)).toEqual(["de", "fr", "it"]);
    expect(written.map((w) => w.name)).toEqual([
      "How to add a supplier (Deutsch) - 12-12-2026.pdf",
      "How to add a supplier (Français) - 12-12-2026.pdf",
      "How to add a supplier (Italiano) - 12-12-2026.pdf",
    ]);
    expect(result).toEqual({ kind: "saved", count: 3, path: "D:\\Exports\\How to add a supplier (Italiano) - 12-12-2026.pdf", fontsMissing: false });
  });

  it("leaves the language out of the name of a one-language export", async () => {
    const { run, written } = setUp();
    await run.runExport(inFolder({ format: "docx" }));
    expect(written.map((w) => [w.folder, w.name])).toEqual([["D:\\Exports", "How to add a supplier - 12-12-2026.docx"]]);
  });

  it("writes a web page once, in the guide's own language and named by its title there", async () => {
    const { run, written, rendered } = setUp();
    await run.runExport(inFolder({ format: "html", language: "fr", alsoIn: ["it"] }, { language: "de", title: "Lieferant anlegen" }));
    expect(rendered.map((r) => [r.writer, r.model.language])).toEqual([["page", "de"]]);
    expect(written.map((w) => w.name)).toEqual(["Lieferant anlegen - 12-12-2026.html"]);
    expect(new TextDecoder().decode(written[0]!.body)).toBe("page:de");
  });
});

describe("pictures and extras", () => {
  const pictureOf = (model: ExportModel): ExportPicture | null => (model.items[0]?.kind === "step" ? model.items[0].image : null);

  it.each([
    ["html", true, "scaled:", "#plain"],
    ["html", false, "data:", "#plain"],
    ["pdf", true, "data:", ""],
    ["docx", true, "data:", ""],
  ] as const)("%s with optimising %s takes the right pictures", async (format, optimise, prefix, suffix) => {
    const { run, rendered } = setUp();
    await run.runExport(inFolder({ format, choices: { ...exportRequest().choices, folder: "D:\\Exports", optimiseForSharing: optimise } }));
    const url = pictureOf(rendered[0]!.model)!.dataUrl;
    expect(url.startsWith(prefix)).toBe(true);
    expect(url.endsWith(suffix === "" ? url.slice(-4) : suffix)).toBe(true);
    if (suffix === "") expect(url.includes("#plain")).toBe(false);
  });

  it("gives contents only to paged formats with a header block, and the lister's versions to the control page", async () => {
    const listVersions = vi.fn(async () => [{ createdAt: "2026-12-01T09:00:00Z", createdBy: "Ana", note: "First", stepCount: 2 }]);
    const { run, rendered } = setUp({}, { listVersions });
    const withHeader = [header("h", "Part one"), step({ id: "s1", sortKey: "0000000002", actionText: "Click Add" })];
    const paged = (format: ExportRequest["format"], steps: StepV1[] = withHeader) =>
      inFolder({ format, contentsPage: true, controlPage: true, doc: { guide: exportRequest().doc.guide, steps } });
    await run.runExport(paged("pdf"));
    await run.runExport(paged("docx", [...exportRequest().doc.steps]));
    await run.runExport(paged("html"));
    const [pdf, word, page] = rendered.map((r) => r.model);
    expect(pdf!.contents).not.toBeNull();
    expect(pdf!.control?.versions.map((v) => v.note)).toEqual(["First"]);
    expect([word!.contents, word!.control?.versions.length]).toEqual([null, 1]);
    expect([page!.contents, page!.control]).toEqual([null, null]);
    expect(listVersions).toHaveBeenCalledTimes(2);
  });

  it("puts an empty version list on the control page when the lister fails", async () => {
    const { run, rendered } = setUp({}, { listVersions: () => Promise.reject(new Error("gone")) });
    await run.runExport(inFolder({ controlPage: true }));
    expect(rendered[0]!.model.control?.versions).toEqual([]);
  });

  it("copies the HTML and the text once and never adds the extra pages", async () => {
    const copies: [string, string][] = [];
    const { run, written } = setUp({}, { writeClipboard: async (html, text) => void copies.push([html, text]) });
    const result = await run.runExport(inFolder({ format: "copy", contentsPage: true, controlPage: true }));
    expect(result).toEqual({ kind: "copied" });
    expect(copies).toHaveLength(1);
    expect(copies[0]![0]).toContain("<h1 style=");
    expect(copies[0]![0]).not.toContain("Contents");
    expect(copies[0]![1]).toContain("1. Click Suppliers");
    expect(written).toEqual([]);
  });
});

describe("destinations", () => {
  it("asks for every file when asking every time, with the title, the name and the format's filter", async () => {
    const { run, picked, written } = setUp({ picks: ["C:\\a.pdf", "C:\\b.pdf"] });
    const ask = { ...exportRequest().choices, askEveryTime: true, folder: "D:\\Exports" };
    const result = await run.runExport(exportRequest({ language: "en", alsoIn: ["de"], choices: ask }));
    expect(picked).toEqual([
      { title: "Save the export", name: "How to add a supplier (English) - 12-12-2026.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] },
      { title: "Save the export", name: "How to add a supplier (Deutsch) - 12-12-2026.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] },
    ]);
    expect(written.map((w) => [w.path, w.folder])).toEqual([["C:\\a.pdf", null], ["C:\\b.pdf", null]]);
    expect(result).toMatchObject({ kind: "saved", count: 2, path: "C:\\b.pdf" });
  });

  it("reports the first file when the second picker is cancelled", async () => {
    const { run } = setUp({ picks: ["C:\\a.docx", null] });
    const result = await run.runExport(exportRequest({ format: "docx", alsoIn: ["de"], choices: { ...exportRequest().choices, askEveryTime: true } }));
    expect(result).toEqual({ kind: "saved", count: 1, path: "C:\\a.docx", fontsMissing: false });
  });

  it("ignores a folder locked by policy and uses the default folder; a null default means the picker", async () => {
    const stored = new Map([["zuvrak-pavix-export-folder", "D:\\Mine"]]);
    vi.stubGlobal("window", { localStorage: { getItem: (key: string) => stored.get(key) ?? null } });
    expect(readExportChoices().folder).toBe("D:\\Mine");
    const locked = readExportChoices({ ...DEFAULT_POLICY, locked: ["ExportFolder", "IncludeOriginals"], defaultPdfBrand: "brand-acme" });
    expect(locked).toMatchObject({ folder: null, originalsLocked: true, defaultBrand: "brand-acme", findings: { strength: "standard", safe: [] } });
    const { run, written } = setUp();
    await run.runExport(exportRequest({ choices: locked }));
    expect(written[0]!.folder).toBe("C:\\Users\\ana\\Downloads");

    const none = setUp({ defaultFolder: null, picks: [null] });
    expect(await none.run.runExport(exportRequest({ choices: locked }))).toEqual({ kind: "cancelled" });
    expect(none.picked).toHaveLength(1);
  });

  it("ends the run at a writer failure and keeps the file written before it", async () => {
    const { run, written } = setUp({ failWriteAfter: 1 });
    await expect(run.runExport(inFolder({ alsoIn: ["de"] }))).rejects.toMatchObject({ code: "storage" });
    expect(written.map((w) => w.name)).toEqual(["How to add a supplier (English) - 12-12-2026.pdf"]);
  });
});

describe("the package", () => {
  it("is cancelled without a package writer", async () => {
    const { run } = setUp();
    expect(await run.runExport(inFolder({ format: "zuvpavix" }))).toEqual({ kind: "cancelled" });
  });

  it("flushes the edits, then writes into the folder or where the picker says", async () => {
    const order: string[] = [];
    const packageWriter = {
      flush: async () => void order.push("flush"),
      write: async (destination: object) => (order.push(JSON.stringify(destination)), "E:\\written.zuvpavix"),
    };
    const { run } = setUp({ picks: ["E:\\chosen.zuvpavix"] }, { packageWriter });
    expect(await run.runExport(inFolder({ format: "zuvpavix" }))).toEqual({ kind: "saved", count: 1, path: "E:\\written.zuvpavix", fontsMissing: false });
    const asked = setUp({ picks: ["E:\\chosen.zuvpavix"] }, { packageWriter });
    await asked.run.runExport(exportRequest({ format: "zuvpavix", choices: { ...exportRequest().choices, askEveryTime: true } }));
    expect(asked.picked).toEqual([
      { title: "Save the guide as a Pavix file", name: "How to add a supplier - 12-12-2026.zuvpavix", filters: [{ name: "Pavix guide", extensions: ["zuvpavix"] }] },
    ]);
    expect(order).toEqual([
      "flush",
      JSON.stringify({ folder: "D:\\Exports", name: "How to add a supplier - 12-12-2026.zuvpavix" }),
      "flush",
      JSON.stringify({ path: "E:\\chosen.zuvpavix" }),
    ]);
  });
});

describe("the Word pass", () => {
  const svgBrand = () => {
    const request = inFolder({ format: "docx" });
    return { ...request, brand: { ...request.brand, coverLogo: { type: "svg" as const, data: "<svg/>" } } };
  };

  it("draws an SVG cover logo as PNG, and drops it when drawing fails", async () => {
    const drawn = setUp({}, { rasterise: async (svg) => `data:image/png;base64,${btoa(svg)}` });
    await drawn.run.runExport(svgBrand());
    expect(drawn.rendered[0]!.model.brand.coverLogo).toEqual({ type: "png", data: `data:image/png;base64,${btoa("<svg/>")}` });
    const failed = setUp({}, { rasterise: () => Promise.reject(new Error("no canvas")) });
    await failed.run.runExport(svgBrand());
    expect(failed.rendered[0]!.model.brand.coverLogo).toBeNull();
  });
});

describe("page languages", () => {
  const missingBut = (written: string[]): ExportDependencies["viewInLanguage"] => (doc, language) => ({
    guide: doc.guide,
    steps: [...doc.steps],
    missing: written.includes(language) ? 0 : 3,
  });

  it.each([
    ["main", ["de"]],
    ["written", ["de", "en", "ja"]],
    ["all", ["de", ...LANGUAGE_CODES.filter((c) => c !== "de")]],
  ] as const)("%s", async (pageLanguages, expected) => {
    const { run, rendered } = setUp({}, { viewInLanguage: missingBut(["de", "ja", "en"]) });
    await run.runExport(inFolder({ format: "html", pageLanguages }, { language: "de" }));
    const languages = [rendered[0]!.model, ...rendered[0]!.further!].map((m) => (m.language === "en-GB" ? "en" : m.language));
    expect(languages).toEqual(expected);
  });

  it("previews exactly the bytes of the web-page export", async () => {
    const { run, written, fake } = setUp();
    const request = inFolder({ format: "html", pageLanguages: "all" });
    await run.runExport(request);
    await run.previewWalkthrough(request);
    const preview = fake.calls.find((c) => c.command === "export_preview")!;
    expect(preview.body).toEqual(written[0]!.body);
  });
});

describe("asking ahead for the PDF's faces", () => {
  const japanese = cmapFont([0x20, 0xff], [0x2000, 0x206f], [0x3000, 0x30ff], [0x4e00, 0x9fff], [0xff00, 0xffef]);
  const inJapanese = (fields: Partial<ExportRequest> = {}) =>
    inFolder({ language: "ja", alsoIn: ["en"], doc: { ...exportRequest().doc, steps: [step({ id: "s1", actionText: "保存をクリック", textEdited: true })] }, ...fields });

  // The dialog settles (its pictures ready) once both languages have asked.
  function asking() {
    const events: string[] = [];
    let settle = () => {};
    const settled = new Promise<void>((resolve) => (settle = resolve)).then(() => void events.push("settled"));
    const harness = exportHarness({ families: { Meiryo: familyOf(japanese) } });
    const run = createExportOrchestrator({
      ...harness.deps,
      writers: fakeWriters([]),
      findFont: (family) => {
        events.push(`ask ${family}`);
        if (harness.fontsAsked.length === 3) settle();
        return harness.deps.findFont(family);
      },
      readFaceAhead: async (file, text) => void events.push(`read ${file === japanese ? "Meiryo" : "another"}${text.includes("保存") ? " over the guide's text" : ""}`),
    });
    return { events, settled, run, asked: harness.fontsAsked };
  }

  it("asks for what each language's PDF pass takes, and reads each face once the dialog has settled", async () => {
    const { events, settled, run, asked } = asking();
    await run.prepareFaces(inJapanese(), settled);
    const passAsks = ["ask Yu Gothic", "ask Meiryo"];
    expect(events).toEqual([...passAsks, ...passAsks, "settled", "read Meiryo over the guide's text"]);
    // The export asks for the same families.
    const before = asked.length;
    await run.runExport(inJapanese());
    expect(asked.slice(before)).toEqual(asked.slice(0, before));
  });

  it("asks for nothing for the other formats", async () => {
    const { events, run } = asking();
    await run.prepareFaces(inJapanese({ format: "docx" }), Promise.resolve());
    expect(events).toEqual([]);
  });
});

describe("failure reason", () => {
  it.each([
    [Object.assign(new Error('Couldn\'t write "C:\\x.pdf" or `y` or “z” or ‘w’'), { code: "storage" }), "storage: Couldn't write … or … or … or …"],
    [Object.assign(new Error(""), { code: "tooLarge" }), "tooLarge"],
    [new TypeError("x".repeat(400)), `TypeError: ${"x".repeat(300)}`],
  ])("%#", (failure, expected) => {
    expect(exportFailureReason(failure)).toBe(expected);
  });
});

