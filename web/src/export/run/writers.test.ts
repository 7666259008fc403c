// The export run through the real writers, read back by poppler,
// python-docx and the page text; and the dependencies over the bridges.
import { describe, expect, it } from "vitest";
import { createLibraryBridge, createPlatformBridge } from "../../shell/bridge";
import { capabilitiesFor } from "../../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../../shell/fakeTransport";
import { toBase64 } from "../../shell/base64";
import { step } from "../../wording/testRecords";
import { readPdf } from "../pdf/pdfReaders";
import { paragraphs, readDocx, saveDocx } from "../word/docxReaders";
import { bridgeFontFinder, exportFontFinders, libraryPackageWriter, libraryVersionLister, sessionFontFinder } from "./dependencies";
import { createExportOrchestrator, type ExportRequest } from "./orchestrator";
import type { FontFinder } from "./pdfFaces";
import { cmapFont, exportHarness, exportRequest } from "./runFixtures";

const RENDER_TIME = 30_000;
const inFolder = (fields: Partial<ExportRequest>) => exportRequest({ ...fields, choices: { ...exportRequest().choices, folder: "D:\\Exports" } });

describe("the export run through the real writers", () => {
  it(
    "writes a PDF in two languages that poppler reads, the control page from the lister",
    async () => {
      const harness = exportHarness();
      const run = createExportOrchestrator({
        ...harness.deps,
        listVersions: async () => [{ createdAt: "2026-12-01T09:00:00Z", createdBy: "Ana", note: "First draft", stepCount: 2 }],
      });
      const result = await run.runExport(inFolder({ format: "pdf", alsoIn: ["de"], controlPage: true }));
      expect(result).toMatchObject({ kind: "saved", count: 2, fontsMissing: false });
      const [english, german] = harness.written.map((w) => readPdf(w.body));
      expect(english!.info).toMatch(/Title:\s+How to add a supplier/);
      const text = english!.pages.join("\n");
      expect(text).toContain("Click Suppliers");
      expect(text).toContain("First draft");
      expect(german!.pages.join("\n")).toContain("Click Add");
    },
    RENDER_TIME,
  );

  it(
    "writes a Word document that python-docx reads, the SVG cover logo as PNG",
    async () => {
      const harness = exportHarness();
      const png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
      const run = createExportOrchestrator({ ...harness.deps, rasterise: async () => png });
      const request = inFolder({ format: "docx" });
      await run.runExport({ ...request, brand: { ...request.brand, coverLogo: { type: "svg", data: "<svg/>" } } });
      const info = readDocx(saveDocx(harness.written[0]!.body));
      expect(info.core.title).toBe("How to add a supplier");
      const all = paragraphs(info);
      expect(all.map((p) => p.text)).toEqual(expect.arrayContaining(["Click Suppliers", "Click Add"]));
      expect(all.flatMap((p) => p.pictures).map((p) => p.contentType)).toContain("image/png");
    },
    RENDER_TIME,
  );

  it(
    "writes the walkthrough page, and previews the same bytes",
    async () => {
      const harness = exportHarness();
      const run = createExportOrchestrator(harness.deps);
      const request = inFolder({ format: "html", pageLanguages: "all" });
      await run.runExport(request);
      const page = new TextDecoder().decode(harness.written[0]!.body);
      expect(page.startsWith("<!DOCTYPE html>")).toBe(true);
      expect(page).toContain("Click Suppliers");
      expect(page).toContain('id="wt-lang-de"');
      await run.previewWalkthrough(request);
      expect(harness.fake.calls.find((c) => c.command === "export_preview")!.body).toEqual(harness.written[0]!.body);
    },
    RENDER_TIME,
  );
});

describe("the run's dependencies over the bridges", () => {
  it("decodes fonts_family faces and reads an empty answer as no font", async () => {
    const regular = cmapFont([0x20, 0x7e]);
    const fake = fakeTransport({
      fonts_family: (call: RecordedCall) => (call.args!.family === "Arial" ? { regular: toBase64(regular), bold: null, italic: null, boldItalic: null } : { regular: null, bold: null, italic: null, boldItalic: null }),
    });
    const find = bridgeFontFinder(createPlatformBridge(fake.transport, capabilitiesFor("Windows")));
    expect(await find("Arial")).toEqual({ regular, bold: null, italic: null, boldItalic: null });
    expect(await find("Nothing")).toBeNull();
  });

  it("keeps a family found in a session, decoded once, and asks again for one not found or failed", async () => {
    const regular = cmapFont([0x3040, 0x30ff]);
    let failing = true;
    const fake = fakeTransport({
      fonts_family: (call: RecordedCall) => {
        if (call.args!.family === "Meiryo" && failing) return Promise.reject(Object.assign(new Error("Busy."), { code: "storage" }));
        return call.args!.family === "Yu Gothic" ? { regular: toBase64(regular), bold: null, italic: null, boldItalic: null } : {};
      },
    });
    const bridge = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
    const asked = () => fake.calls.map((c) => c.args!.family);
    const first = await sessionFontFinder(bridge)("Yu Gothic");
    expect(first?.regular).toEqual(regular);
    // Another export of the same session: the same bytes, nothing asked.
    expect(await sessionFontFinder(bridge)("Yu Gothic")).toBe(first);
    expect(await sessionFontFinder(bridge)("Nothing")).toBeNull();
    expect(await sessionFontFinder(bridge)("Nothing")).toBeNull();
    expect(asked()).toEqual(["Yu Gothic", "Nothing", "Nothing"]);
    await expect(sessionFontFinder(bridge)("Meiryo")).rejects.toThrow("Busy.");
    expect(sessionFontFinder(bridge).known!("Meiryo")).toBeUndefined();
    failing = false;
    expect(await sessionFontFinder(bridge)("Meiryo")).toBeNull();
    expect(asked().slice(3)).toEqual(["Meiryo", "Meiryo"]);
    // What each family's last look-up answered, for asking those not found together.
    const known = sessionFontFinder(bridge).known!;
    expect(["Yu Gothic", "Nothing", "Meiryo", "Aptos"].map(known)).toEqual(["found", "missing", "missing", undefined]);
    // A page of its own (another bridge) is a session of its own.
    const other = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
    expect(await sessionFontFinder(other)("Yu Gothic")).not.toBe(first);
    expect(asked().at(-1)).toBe("Yu Gothic");
  });

  it("shares a look-up on its way between the dialog asking ahead and the export", async () => {
    let answer: (faces: unknown) => void = () => undefined;
    const fake = fakeTransport({ fonts_family: () => new Promise((resolve) => (answer = resolve)) });
    const find = sessionFontFinder(createPlatformBridge(fake.transport, capabilitiesFor("Windows")));
    const ahead = find("Yu Gothic");
    const byExport = find("Yu Gothic");
    answer({ regular: toBase64(cmapFont([0x3040, 0x30ff])), bold: null, italic: null, boldItalic: null });
    expect(await byExport).toBe(await ahead);
    expect(fake.calls).toHaveLength(1);
  });

  it("lets the export take what the dialog asked ahead, not found included, and asks anew for the export after", async () => {
    const asked: string[] = [];
    const session: FontFinder = async (family) => {
      asked.push(family);
      if (family === "Meiryo") throw new Error("Busy.");
      return null;
    };
    session.known = () => "missing";
    const fonts = exportFontFinders(session);
    expect(await fonts.ahead()("Yu Gothic")).toBeNull();
    expect(await fonts.ahead()("Meiryo")).toBeNull();
    const exporting = fonts.take();
    expect([await exporting("Yu Gothic"), await exporting("Meiryo")]).toEqual([null, null]);
    expect(asked).toEqual(["Yu Gothic", "Meiryo"]);
    expect(exporting.known).toBe(session.known);
    // The next export's asking ahead, and an export without any, ask again.
    await fonts.ahead()("Yu Gothic");
    await fonts.take()("Yu Gothic");
    await fonts.take()("Yu Gothic");
    expect(asked).toEqual(["Yu Gothic", "Meiryo", "Yu Gothic", "Yu Gothic"]);
  });

  // A font installed while the page runs: the PDF pass after it takes it.
  it("asks at the next PDF pass for a family not found at the first, and uses it once it answers", async () => {
    const japanese = cmapFont([0x20, 0xff], [0x2000, 0x206f], [0x3000, 0x30ff], [0x4e00, 0x9fff], [0xff00, 0xffef]);
    let installed = false;
    const fake = fakeTransport({
      fonts_family: (call: RecordedCall) =>
        installed && call.args!.family === "Meiryo" ? { regular: toBase64(japanese), bold: null, italic: null, boldItalic: null } : {},
      export_write_file: "D:\\Exports\\Guide.pdf",
    });
    const bridge = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
    const bodies: Uint8Array[] = [];
    const run = createExportOrchestrator({
      ...exportHarness().deps,
      bridge,
      findFont: sessionFontFinder(bridge),
      writers: { pdf: async (_model, faces) => (bodies.push(faces.body.normal), new Uint8Array([1])) },
    });
    const request = inFolder({ format: "pdf", language: "ja", doc: { ...exportRequest().doc, steps: [step({ id: "s1", actionText: "保存をクリック", textEdited: true })] } });
    const meiryo = () => fake.calls.filter((c) => c.command === "fonts_family" && c.args!.family === "Meiryo").length;

    expect(await run.runExport(request)).toMatchObject({ kind: "saved", fontsMissing: true });
    expect(meiryo()).toBe(1);
    installed = true;
    expect(await run.runExport(request)).toMatchObject({ kind: "saved", fontsMissing: false });
    expect(meiryo()).toBe(2);
    expect(bodies[1]).toEqual(japanese);
    // Found, it is kept: the pass after takes the same bytes without asking.
    expect(await run.runExport(request)).toMatchObject({ fontsMissing: false });
    expect(meiryo()).toBe(2);
    expect(bodies[2]).toBe(bodies[1]);
  });

  it("lists versions and writes the package through the library commands", async () => {
    const fake = fakeTransport({
      library_list_versions: [{ id: "a".repeat(32), createdAt: "2026-12-01T09:00:00Z", note: "First", createdBy: "Ana", stepCount: 3 }],
      library_export_zuvpavix_to: "D:\\Exports\\Guide (2).zuvpavix",
    });
    const library = createLibraryBridge(fake.transport);
    expect(await libraryVersionLister(library, "lib", "g1")()).toEqual([{ createdAt: "2026-12-01T09:00:00Z", createdBy: "Ana", note: "First", stepCount: 3 }]);
    const writer = libraryPackageWriter(library, "lib", "g1", true);
    expect(await writer.write({ folder: "D:\\Exports", name: "Guide.zuvpavix" })).toBe("D:\\Exports\\Guide (2).zuvpavix");
    expect(await writer.write({ path: "E:\\g.zuvpavix" })).toBe("E:\\g.zuvpavix");
    expect(fake.calls.slice(1).map((c) => [c.command, c.args])).toEqual([
      ["library_export_zuvpavix_to", { libraryId: "lib", guideId: "g1", folder: "D:\\Exports", name: "Guide.zuvpavix", includeOriginals: true }],
      ["library_export_zuvpavix", { libraryId: "lib", guideId: "g1", destination: "E:\\g.zuvpavix", includeOriginals: true }],
    ]);
  });
});
