// The faces the page carries for documents: the Latin subsets of Inter,
// Jost and JetBrains Mono inside the page script, and Noto Emoji as a script
// module of its own, imported only when a document draws emoji.
import interBold from "@fontsource/inter/files/inter-latin-700-normal.woff?inline";
import interBoldItalic from "@fontsource/inter/files/inter-latin-700-italic.woff?inline";
import interItalic from "@fontsource/inter/files/inter-latin-400-italic.woff?inline";
import interRegular from "@fontsource/inter/files/inter-latin-400-normal.woff?inline";
import jetBrainsMono from "@fontsource/jetbrains-mono/files/jetbrains-mono-latin-400-normal.woff?inline";
import jostBold from "@fontsource/jost/files/jost-latin-700-normal.woff?inline";
import jostRegular from "@fontsource/jost/files/jost-latin-400-normal.woff?inline";
import { dataUrlBytes as decodedDataUrl } from "../../shell/base64";

export type HeadingFace = { normal: Uint8Array; bold: Uint8Array };
export type BodyFace = { normal: Uint8Array; bold: Uint8Array; italics: Uint8Array; bolditalics: Uint8Array };
export type EmojiLoader = () => Promise<Uint8Array>;
export type PdfFaces = { heading: HeadingFace; body: BodyFace; mono: Uint8Array | null; emoji: EmojiLoader | null };

export const FONT_DATA_INVALID = "A built-in font could not be read.";

// The bytes of embedded data; `failure` for anything else, an address above all.
export function dataUrlBytes(url: string, failure = FONT_DATA_INVALID): Uint8Array {
  const bytes = decodedDataUrl(url);
  if (!bytes) throw new Error(failure);
  return bytes;
}

let builtIn: PdfFaces | null = null;

let notoEmoji: Promise<Uint8Array> | null = null;

// Fetched from the page's own files on first use, then kept.
export const loadNotoEmoji: EmojiLoader = () => {
  notoEmoji ??= import("@fontsource/noto-emoji/files/noto-emoji-emoji-400-normal.woff?inline").then((module) =>
    dataUrlBytes(module.default),
  );
  notoEmoji.catch(() => {
    notoEmoji = null;
  });
  return notoEmoji;
};

// Jost for headings, Inter for the body, JetBrains Mono for code.
export function builtInFaces(): PdfFaces {
  builtIn ??= {
    heading: { normal: dataUrlBytes(jostRegular), bold: dataUrlBytes(jostBold) },
    body: {
      normal: dataUrlBytes(interRegular),
      bold: dataUrlBytes(interBold),
      italics: dataUrlBytes(interItalic),
      bolditalics: dataUrlBytes(interBoldItalic),
    },
    mono: dataUrlBytes(jetBrainsMono),
    emoji: loadNotoEmoji,
  };
  return builtIn;
}
