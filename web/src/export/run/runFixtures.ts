// Fakes for the export run: a bridge over the fake transport that records
// every call with its base64 headers decoded, a picker, a font finder built
// from tiny TrueType files and an export request.
import type { GuideV1, StepV1 } from "../../documents/schema";
import { BUILT_IN_BRAND, type BrandProfile } from "../../settings/brandProfile";
import { fromBase64 } from "../../shell/base64";
import { createPlatformBridge } from "../../shell/bridge";
import { capabilitiesFor } from "../../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../../shell/fakeTransport";
import { guide, step } from "../../wording/testRecords";
import { JPEG_8x6 } from "../pdf/pdfFixtures";
import type { ExportDependencies, ExportRequest } from "./orchestrator";
import type { FontFaces } from "./pdfFaces";

export const EXPORT_DAY = new Date(2026, 11, 12, 10, 30);

const fromBase64Utf8 = (text: string) => new TextDecoder().decode(fromBase64(text) ?? new Uint8Array());

export type WrittenFile = { path: string | null; folder: string | null; name: string | null; body: Uint8Array };

// A TrueType file whose table directory holds only a cmap, mapping the given
// code point ranges (one format-12 group each).
export function cmapFont(...ranges: [number, number][]): Uint8Array {
  const table = 16 + ranges.length * 12;
  const cmapLength = 12 + table;
  const bytes = new Uint8Array(12 + 16 + cmapLength);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 0x00010000);
  view.setUint16(4, 1);
  bytes.set([..."cmap"].map((c) => c.charCodeAt(0)), 12);
  view.setUint32(12 + 8, 28);
  view.setUint32(12 + 12, cmapLength);
  const cmap = 28;
  view.setUint16(cmap + 2, 1);
  view.setUint16(cmap + 4, 3);
  view.setUint16(cmap + 6, 10);
  view.setUint32(cmap + 8, 12);
  const sub = cmap + 12;
  view.setUint16(sub, 12);
  view.setUint32(sub + 4, table);
  view.setUint32(sub + 12, ranges.length);
  ranges.forEach(([start, end], i) => {
    view.setUint32(sub + 16 + i * 12, start);
    view.setUint32(sub + 20 + i * 12, end);
    view.setUint32(sub + 24 + i * 12, 1);
  });
  return bytes;
}

export const familyOf = (regular: Uint8Array | null, bold: Uint8Array | null = null): FontFaces => ({ regular, bold, italic: null, boldItalic: null });

export type ExportHarnessOptions = {
  defaultFolder?: string | null;
  picks?: (string | null)[];
  families?: Record<string, FontFaces | "fails">;
  failWriteAfter?: number;
};

export function exportHarness(options: ExportHarnessOptions = {}) {
  const written: WrittenFile[] = [];
  const picked: { title: string; name: string; filters: unknown }[] = [];
  const fontsAsked: string[] = [];
  const picks = [...(options.picks ?? [])];
  const fake = fakeTransport({
    export_default_folder: options.defaultFolder === undefined ? "C:\\Users\\ana\\Downloads" : options.defaultFolder,
    export_write_file: (call: RecordedCall) => {
      if (options.failWriteAfter !== undefined && written.length >= options.failWriteAfter)
        return Promise.reject(Object.assign(new Error("The disk is full."), { code: "storage" }));
      const header = (key: string) => (call.headers?.[key] === undefined ? null : fromBase64Utf8(call.headers[key]!));
      const file = { path: header("x-path"), folder: header("x-folder"), name: header("x-name"), body: call.body! };
      written.push(file);
      return file.path ?? `${file.folder}\\${file.name}`;
    },
  });
  const bridge = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
  const deps: ExportDependencies = {
    bridge,
    pickSaveLocation: async (title, name, filters) => {
      picked.push({ title, name, filters });
      return picks.length > 0 ? picks.shift()! : null;
    },
    findFont: async (family) => {
      fontsAsked.push(family);
      const answer = options.families?.[family];
      if (answer === "fails") throw Object.assign(new Error("No fonts."), { code: "storage" });
      return answer ?? familyOf(null);
    },
    scaleForSharing: async (picture) => ({ ...picture, dataUrl: `scaled:${picture.dataUrl}` }),
  };
  return { deps, fake, written, picked, fontsAsked };
}

export const header = (id: string, heading: string): StepV1 => step({ id, kind: "block", block: { type: "header", heading, body: null } });

export function exportRequest(fields: Partial<ExportRequest> = {}, guideFields: Partial<GuideV1> = {}, brand: BrandProfile = BUILT_IN_BRAND): ExportRequest {
  const picture = { dataUrl: JPEG_8x6, width: 8, height: 6 };
  return {
    format: "pdf",
    doc: {
      guide: guide({ title: "How to add a supplier", ...guideFields }),
      // Sentences written by hand: no other language words them anew.
      steps: [
        step({ id: "s1", actionText: "Click Suppliers", textEdited: true }),
        step({ id: "s2", sortKey: "0000000002", actionText: "Click Add", textEdited: true }),
      ],
    },
    preparedBy: "Ana",
    brand: { ...brand, headingFont: null, bodyFont: null },
    images: new Map([["s1", { ...picture }]]),
    plainImages: new Map([["s1", { ...picture, dataUrl: `${JPEG_8x6}#plain` }]]),
    language: "en",
    alsoIn: [],
    pageLanguages: "main",
    pdf: { pageSize: "A4", orientation: "portrait", layout: "standard" },
    contentsPage: false,
    controlPage: false,
    includeOriginals: false,
    choices: {
      folder: null,
      askEveryTime: false,
      optimiseForSharing: true,
      madeWith: true,
      originalsLocked: false,
      defaultBrand: "zuvrak",
      findings: { strength: "standard", safe: [] },
    },
    now: EXPORT_DAY,
    ...fields,
  };
}
