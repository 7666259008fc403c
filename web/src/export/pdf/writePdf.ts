// The PDF writer: a model in, the bytes of a tagged, branded PDF out.
import { documentWords, withDocumentLanguage } from "../documentWords";
import type { ExportModel } from "../model";
import { pdfDefinition, type PdfPageOptions } from "./definition";
import { substituteEmoji } from "./emoji";
import { type FontFiles, renderDefinition, serialised } from "./engine";
import type { PdfFaces } from "./faces";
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
    const key = keyMaker();
    const tagged = {
      ...withEmoji,
      content: tagContent(withEmoji.content, key),
      header: typeof withEmoji.header === "function" ? tagPagination(withEmoji.header as (...a: unknown[]) => unknown, key) : undefined,
      footer: typeof withEmoji.footer === "function" ? tagPagination(withEmoji.footer as (...a: unknown[]) => unknown, key) : undefined,
    };
    return renderDefinition(tagged, fonts, { tagged: true, compress });
  });
}
