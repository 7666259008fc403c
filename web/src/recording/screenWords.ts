// Reading the words on a step's screenshot, around its highlight, so that a
// click known only by its window can be named after what was under the
// pointer. One reader serves one draft build: it keeps every answer, so a
// picture is read at most once per (picture, hidden areas, focus).
import { z } from "zod";

import type { Area, StepV1 } from "../documents/schema";
import { fromBase64 } from "../shell/base64";
import type { PlatformBridge } from "../shell/bridge";
import type { OcrLine, Point } from "../wording/screen";

// Where the reader gets pictures, words and the time. `loadImage` answers a
// data URL ("data:image/webp;base64,…") of the picture with that media id; `readText`
// the recognised lines; `now` milliseconds.
export type ScreenWordsSources = {
  loadImage(mediaId: string): Promise<unknown>;
  readText(imageBytes: Uint8Array, areas: readonly Area[], focus: Point | null): Promise<unknown>;
  now(): number;
};

export type ScreenWords = OcrLine[] | "unavailable";

export type ScreenWordsReader = {
  wordsOf(step: Pick<StepV1, "media" | "redactions" | "highlight">): Promise<ScreenWords>;
  now(): number;
};

const linesSchema = z.array(
  z.object({ words: z.array(z.object({ text: z.string(), x: z.number(), y: z.number(), w: z.number(), h: z.number() })) }),
);

const DATA_URL = /^data:[^,]*;base64,([\s\S]*)$/;

export const centreOf = (box: Area): Point => ({ x: box.x + box.w / 2, y: box.y + box.h / 2 });

export function createScreenWordsReader(sources: ScreenWordsSources): ScreenWordsReader {
  const read = new Map<string, OcrLine[]>();

  async function readOnce(id: string, areas: Area[], focus: Point | null): Promise<ScreenWords> {
    try {
      const url = await sources.loadImage(id);
      const base64 = typeof url === "string" ? DATA_URL.exec(url)?.[1] : undefined;
      const bytes = base64 === undefined ? null : fromBase64(base64);
      if (!bytes) return "unavailable";
      const lines = linesSchema.safeParse(await sources.readText(bytes, areas, focus));
      return lines.success ? lines.data : "unavailable";
    } catch {
      return "unavailable";
    }
  }

  return {
    now: () => sources.now(),
    async wordsOf(step) {
      const id = step.media?.id;
      if (!id) return [];
      const areas = step.redactions.map(({ x, y, w, h }) => ({ x, y, w, h }));
      const focus = step.highlight ? centreOf(step.highlight) : null;
      const key = JSON.stringify([id, areas, focus]);
      const known = read.get(key);
      if (known) return known;
      const words = await readOnce(id, areas, focus);
      // A failed read is not kept: the next build, or the next step with
      // this picture, tries again.
      if (words !== "unavailable") read.set(key, words);
      return words;
    },
  };
}

// The reader of one recording session's pictures, through the application
// (`recorder_load_image` and `privacy_ocr`).
export const sessionScreenWords = (
  bridge: Pick<PlatformBridge, "loadImage" | "readText">,
  sessionId: string,
  now: () => number = Date.now,
): ScreenWordsReader =>
  createScreenWordsReader({
    loadImage: (mediaId) => bridge.loadImage(sessionId, `${mediaId}.webp`),
    readText: (bytes, areas, focus) => bridge.readText(bytes, areas, focus),
    now,
  });
