// One export run: the format's pictures, one model per language, the
// format's writer, the file names and the writing of the files.
import type { GuideV1, StepV1 } from "../../documents/schema";
import { formatDate } from "../../i18n/formats";
import { LANGUAGE_CODES, languageName } from "../../shell/languages";
import type { BrandProfile } from "../../settings/brandProfile";
import { rasterise_svg, type Rasterise } from "../../settings/brandFile";
import { loadSetting } from "../../shell/keys";
import { type BlurStrength, DEFAULT_POLICY, isLocked, type PagePolicy } from "../../shell/policy";
import type { DialogFilter, PlatformBridge } from "../../shell/bridge";
import { errorSummary } from "../../shell/errors";
import { clean_file_name } from "../../shell/fileNames";
import { exportBrandFrom } from "../brand";
import { clipboardHtml, clipboardText, writeRichClipboard } from "../clipboard";
import { buildExportModel, type ExportModel, type SavedVersion } from "../model";
import type { PdfFaces } from "../pdf/faces";
import type { PdfPageOptions, writePdf } from "../pdf/writePdf";
import { scalePictureForSharing, type ExportPicture } from "../pictures";
import type { buildWalkthroughPage } from "../walkthrough/page";
import type { writeWord } from "../word/writeWord";
import { guideLanguage, viewInLanguage as standInView, type ViewInLanguage } from "./languageView";
import type { FontFinder } from "./pdfFaces";

export type ExportFormat = "pdf" | "docx" | "html" | "copy" | "zuvpavix";

export type FormatRow = {
  extension: string | null;
  brandChoice: "always" | "when-several" | "never";
  walkthrough: boolean;
  paged: boolean;
  output: "files" | "clipboard" | "zuvpavix";
  filter: string | null;
};

export const EXPORT_FORMATS: Readonly<Record<ExportFormat, FormatRow>> = Object.freeze({
  pdf: { extension: "pdf", brandChoice: "always", walkthrough: false, paged: true, output: "files", filter: "PDF" },
  docx: { extension: "docx", brandChoice: "always", walkthrough: false, paged: true, output: "files", filter: "Word document" },
  html: { extension: "html", brandChoice: "always", walkthrough: true, paged: false, output: "files", filter: "Web page" },
  copy: { extension: null, brandChoice: "when-several", walkthrough: false, paged: false, output: "clipboard", filter: null },
  zuvpavix: { extension: "zuvpavix", brandChoice: "never", walkthrough: false, paged: false, output: "zuvpavix", filter: "Pavix guide" },
});

export const SAVE_EXPORT_TITLE = "Save the export";
export const SAVE_PACKAGE_TITLE = "Save the guide as a Pavix file";

export type ExportChoices = {
  folder: string | null;
  askEveryTime: boolean;
  optimiseForSharing: boolean;
  madeWith: boolean;
  originalsLocked: boolean;
  defaultBrand: string;
  findings: { strength: BlurStrength; safe: string[] };
};

// The page's export settings as the policy leaves them.
export function readExportChoices(policy: PagePolicy = DEFAULT_POLICY): ExportChoices {
  return {
    folder: loadSetting("export-folder", policy),
    askEveryTime: loadSetting("export-ask", policy),
    optimiseForSharing: loadSetting("export-optimise", policy),
    madeWith: loadSetting("made-with", policy),
    originalsLocked: isLocked(policy, "IncludeOriginals"),
    defaultBrand: loadSetting("default-brand", policy),
    findings: { strength: loadSetting("blur-strength", policy), safe: loadSetting("safe-terms", policy) },
  };
}

export type PageLanguages = "all" | "written" | "main";

export type ExportRequest = {
  format: ExportFormat;
  doc: { guide: GuideV1; steps: readonly StepV1[] };
  preparedBy: string;
  brand: BrandProfile;
  images: ReadonlyMap<string, ExportPicture>;
  plainImages: ReadonlyMap<string, ExportPicture>;
  language: string;
  alsoIn: readonly string[];
  pageLanguages: PageLanguages;
  pdf: PdfPageOptions;
  contentsPage: boolean;
  controlPage: boolean;
  includeOriginals: boolean;
  choices: ExportChoices;
  now: Date;
};

export type ExportResult = { kind: "cancelled" } | { kind: "copied" } | { kind: "saved"; count: number; path: string; fontsMissing: boolean };

export type PackageDestination = { folder: string; name: string } | { path: string };
// Writes the guide's package through the library; answers the written path.
export type PackageWriter = { flush: () => Promise<void>; write: (destination: PackageDestination) => Promise<string> };
export type SavePicker = (title: string, name: string, filters: DialogFilter[]) => Promise<string | null>;
export type ClipboardWriter = (html: string, text: string) => Promise<void>;

export type ExportWriters = {
  pdf: typeof writePdf;
  word: typeof writeWord;
  page: typeof buildWalkthroughPage;
};

export type ExportDependencies = {
  bridge: Pick<PlatformBridge, "writeExport" | "writeExportTo" | "defaultExportFolder" | "previewWalkthrough">;
  pickSaveLocation: SavePicker;
  findFont: FontFinder;
  listVersions?: (() => Promise<SavedVersion[]>) | null;
  packageWriter?: PackageWriter | null;
  // What follows has the page's own default; tests put fakes in its place.
  writeClipboard?: ClipboardWriter;
  scaleForSharing?: (picture: ExportPicture) => Promise<ExportPicture>;
  rasterise?: Rasterise;
  viewInLanguage?: ViewInLanguage;
  interfaceLanguage?: () => string;
  writers?: Partial<ExportWriters>;
  readFaceAhead?: (file: Uint8Array, text: string) => Promise<void>;
};

// "How to add a supplier (Deutsch) - 12-12-2026.pdf": the cleaned title, the
// language's own name when given, and the date in the interface's short form.
export function exportFileName(title: string, extension: string, date: Date, language?: string | null, interfaceLanguage = "en"): string {
  const named = language ? `${clean_file_name(title)} (${languageName(language)})` : clean_file_name(title);
  return `${named} - ${formatDate(date, interfaceLanguage).replaceAll("/", "-")}.${extension}`;
}

// The reason written to the application log for a failed export.
export const exportFailureReason = (failure: unknown): string => errorSummary(failure);

const hasHeader = (steps: readonly StepV1[]) => steps.some((s) => s.kind === "block" && s.block?.type === "header");

async function mapPictures(
  pictures: ReadonlyMap<string, ExportPicture>,
  change: (picture: ExportPicture) => Promise<ExportPicture>,
): Promise<Map<string, ExportPicture>> {
  const out = new Map<string, ExportPicture>();
  for (const [id, picture] of pictures) out.set(id, await change(picture));
  return out;
}

// The languages of the files an export writes: the request's language, then
// each further language once, in the order chosen.
const fileLanguages = (request: ExportRequest): string[] => [
  request.language,
  ...request.alsoIn.filter((code, i, all) => code !== request.language && all.indexOf(code) === i),
];

const PRINTABLE_ASCII = String.fromCharCode(...Array.from({ length: 95 }, (_, i) => 32 + i));

// Each font file of the faces once.
const faceFiles = (faces: PdfFaces): Uint8Array[] => [
  ...new Set([faces.heading.normal, faces.heading.bold, faces.body.normal, faces.body.bold, faces.body.italics, faces.body.bolditalics]),
];

// The writers, with their libraries and built-in fonts, are fetched at the
// first export that needs one: a window that never exports neither loads nor
// compiles them, and the page starts sooner.
const LAZY_WRITERS: ExportWriters = {
  pdf: async (...args) => (await import("../pdf/writePdf")).writePdf(...args),
  word: async (...args) => (await import("../word/writeWord")).writeWord(...args),
  page: async (...args) => (await import("../walkthrough/page")).buildWalkthroughPage(...args),
};

export function createExportOrchestrator(deps: ExportDependencies) {
  const view = deps.viewInLanguage ?? standInView;
  const writers: ExportWriters = { ...LAZY_WRITERS, ...deps.writers };
  const interfaceLanguage = deps.interfaceLanguage ?? (() => "en");

  async function versions(): Promise<SavedVersion[]> {
    if (!deps.listVersions) return [];
    try {
      return await deps.listVersions();
    } catch {
      return [];
    }
  }

  // The pictures, extras and model builder of one request.
  async function prepare(request: ExportRequest) {
    const row = EXPORT_FORMATS[request.format];
    const pictures = row.walkthrough
      ? request.choices.optimiseForSharing
        ? await mapPictures(request.plainImages, deps.scaleForSharing ?? ((p) => scalePictureForSharing(p)))
        : new Map(request.plainImages)
      : new Map(request.images);
    const contents = row.paged && request.contentsPage && hasHeader(request.doc.steps);
    const documentControl = row.paged && request.controlPage ? { versions: await versions() } : null;
    const brand = exportBrandFrom(request.brand);
    const model = (language: string): { model: ExportModel; missing: number } => {
      const shown = view(request.doc, language);
      const built = buildExportModel(shown.guide, shown.steps, pictures, {
        language,
        preparedBy: request.preparedBy,
        now: request.now,
        brand,
        madeWith: request.choices.madeWith,
        contents,
        documentControl,
      });
      return { model: built, missing: shown.missing };
    };
    return { row, model };
  }

  // The main model and its translations for the walkthrough page.
  function pageModels(request: ExportRequest, model: (language: string) => { model: ExportModel; missing: number }): ExportModel[] {
    const own = guideLanguage(request.doc.guide);
    const main = model(own).model;
    if (request.pageLanguages === "main") return [main];
    const others = LANGUAGE_CODES.filter((code) => code !== own).map((code) => model(code));
    const kept = request.pageLanguages === "all" ? others : others.filter((o) => o.missing === 0);
    return [main, ...kept.map((o) => o.model)];
  }

  async function pageBytes(models: ExportModel[]): Promise<Uint8Array> {
    const [main, ...further] = models;
    const { PAGE_FONTS } = await import("../walkthrough/fonts");
    return new TextEncoder().encode(await writers.page(main!, PAGE_FONTS, further));
  }

  // The Word writer draws no SVG: the cover logo goes as PNG, or not at all.
  async function wordModel(model: ExportModel): Promise<ExportModel> {
    const logo = model.brand.coverLogo;
    if (logo?.type !== "svg") return model;
    let coverLogo: ExportModel["brand"]["coverLogo"] = null;
    try {
      coverLogo = { type: "png", data: await (deps.rasterise ?? rasterise_svg)(logo.data) };
    } catch {
      coverLogo = null;
    }
    return { ...model, brand: { ...model.brand, coverLogo } };
  }

  async function destinationFolder(choices: ExportChoices): Promise<string | null> {
    if (choices.askEveryTime) return null;
    if (choices.folder) return choices.folder;
    const answer = await deps.bridge.defaultExportFolder();
    return typeof answer === "string" && answer !== "" ? answer : null;
  }

  async function exportPackage(request: ExportRequest, title: string, folder: string | null): Promise<ExportResult> {
    const writer = deps.packageWriter;
    if (!writer) return { kind: "cancelled" };
    const name = exportFileName(title, "zuvpavix", request.now, null, interfaceLanguage());
    let destination: PackageDestination;
    if (folder !== null) destination = { folder, name };
    else {
      const path = await deps.pickSaveLocation(SAVE_PACKAGE_TITLE, name, [{ name: "Pavix guide", extensions: ["zuvpavix"] }]);
      if (!path) return { kind: "cancelled" };
      destination = { path };
    }
    await writer.flush();
    const path = await writer.write(destination);
    return { kind: "saved", count: 1, path, fontsMissing: false };
  }

  async function runExport(request: ExportRequest): Promise<ExportResult> {
    const { row, model } = await prepare(request);
    const own = guideLanguage(request.doc.guide);
    const first = model(row.walkthrough ? own : request.language).model;

    if (row.output === "clipboard") {
      await (deps.writeClipboard ?? writeRichClipboard)(clipboardHtml(first), clipboardText(first));
      return { kind: "copied" };
    }

    const folder = await destinationFolder(request.choices);
    if (row.output === "zuvpavix") return exportPackage(request, first.title, folder);

    const languages = row.walkthrough ? [own] : fileLanguages(request);
    const extension = row.extension!;
    let count = 0;
    let path = "";
    let fontsMissing = false;
    for (const language of languages) {
      const current = language === languages[0] ? first : model(language).model;
      const name = exportFileName(current.title, extension, request.now, languages.length > 1 ? language : null, interfaceLanguage());
      let chosen: string | null = null;
      if (folder === null) {
        chosen = await deps.pickSaveLocation(SAVE_EXPORT_TITLE, name, [{ name: row.filter!, extensions: [extension] }]);
        if (!chosen) break;
      }
      let bytes: Uint8Array;
      if (request.format === "pdf") {
        const { choosePdfFaces } = await import("./pdfFaces");
        const faces = await choosePdfFaces(current, request.brand, deps.findFont);
        fontsMissing ||= faces.fontsMissing;
        bytes = await writers.pdf(current, faces.faces, request.pdf);
      } else if (request.format === "docx") {
        bytes = await writers.word(await wordModel(current));
      } else {
        bytes = await pageBytes(pageModels(request, model));
      }
      const written = folder !== null ? await deps.bridge.writeExportTo(folder, name, bytes) : await deps.bridge.writeExport(chosen!, bytes);
      path = typeof written === "string" ? written : (chosen ?? "");
      count += 1;
    }
    return count === 0 ? { kind: "cancelled" } : { kind: "saved", count, path, fontsMissing };
  }

  // The walkthrough page built as for a web-page export, opened by the application.
  async function previewWalkthrough(request: ExportRequest): Promise<void> {
    const { model } = await prepare({ ...request, format: "html" });
    await deps.bridge.previewWalkthrough(await pageBytes(pageModels(request, model)));
  }

  // Asks ahead for the faces the PDF passes of the request will take: the
  // brand's installed families and the fallback family the characters of
  // each language call for, as each pass picks them. The font finder keeps
  // what arrives, so that an export started later takes it (or waits for
  // what is still on its way). Once `settled` (when the page has nothing more
  // pressing to do), the faces are read ahead too. Nothing is written; a
  // failure is left to the export, which asks again.
  async function prepareFaces(request: ExportRequest, settled: Promise<unknown> = Promise.resolve()): Promise<void> {
    if (request.format !== "pdf") return;
    // Without the control page: its versions are asked for by the export.
    const { model } = await prepare({ ...request, controlPage: false });
    const { charactersThatMatter, choosePdfFaces } = await import("./pdfFaces");
    const ahead: { files: Uint8Array[]; text: string }[] = [];
    for (const language of fileLanguages(request)) {
      const current = model(language).model;
      const { faces } = await choosePdfFaces(current, request.brand, deps.findFont);
      ahead.push({ files: faceFiles(faces), text: `${PRINTABLE_ASCII}${String.fromCodePoint(...charactersThatMatter(current))}` });
    }
    await settled;
    const read = deps.readFaceAhead ?? (await import("../pdf/parsedFonts")).warmFont;
    const warmed = new Set<Uint8Array>();
    for (const { files, text } of ahead)
      for (const file of files) {
        if (warmed.has(file)) continue;
        warmed.add(file);
        try {
          await read(file, text);
        } catch {
          // A face that cannot be read fails its export, not this.
        }
      }
  }

  return { runExport, previewWalkthrough, prepareFaces };
}

export type ExportOrchestrator = ReturnType<typeof createExportOrchestrator>;
