// The PDF writer: a model in, the bytes of a tagged, branded PDF out.
import { documentWords, withDocumentLanguage } from "../documentWords";
import type { ExportModel } from "../model";
import { pdfDefinition, type PdfPageOptions } from "./definition";
import { substituteEmoji } from "./emoji";
import { type FontFiles, renderDefinition, serialised } from "./engine";
import { builtInFaces, type PdfFaces } from "./faces";
import { substituteMissing } from "./missing";
import { keyMaker, tagContent, tagPagination } from "./tags";

export type { PdfPageOptions } from "./definition";

// The families the definition names, from the faces chosen for the export.
export function pdfFonts(faces: PdfFaces): Record<string, FontFiles> {
  const { heading, body } = faces;
  const mono = faces.mono ?? body.normal;
  return {
    Heading: { normal: heading.normal, bold: heading.bold, italics: heading.normal, bolditalics: heading.bold },
    Body: { normal: body.normal, bold: body.bold, italics: body.italics, bolditalics: body.bolditalics },
    Mono: { normal: mono, bold: mono, italics: mono, bolditalics: mono },
  };
}

export function writePdf(model: ExportModel, faces: PdfFaces, options: PdfPageOptions, compress = true): Promise<Uint8Array> {
  return serialised(async () => {
    // English models carry "en-GB", which falls back to the English words.
    const words = documentWords(model.language);
    const definition = withDocumentLanguage(words, () => pdfDefinition(model, words, options));
    const fonts = pdfFonts(faces);
    const withEmoji = await substituteEmoji(definition, fonts, faces.emoji, (family, bytes) => {
      fonts[family] = { normal: bytes, bold: bytes, italics: bytes, bolditalics: bytes };
    });
    // What would vanish shows as the built-in body face's box.
    const withBoxes = substituteMissing(withEmoji, fonts, builtInFaces().body, (family, files) => {
      fonts[family] = files;
    });
    const key = keyMaker();
    const tagged = {
      ...withBoxes,
      content: tagContent(withBoxes.content, key),
      header: typeof withBoxes.header === "function" ? tagPagination(withBoxes.header as (...a: unknown[]) => unknown, key) : undefined,
      footer: typeof withBoxes.footer === "function" ? tagPagination(withBoxes.footer as (...a: unknown[]) => unknown, key) : undefined,
    };
    return renderDefinition(tagged, fonts, { tagged: true, compress });
  });
}
