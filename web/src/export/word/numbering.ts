// The list numbering of a Word export: one "steps" list for the steps, and
// for rich text "bullets", "numbers" and a "numbers-from-N" definition for
// every other start value an ordered list uses. Each ordered list is an
// instance of its own, so that every list starts again at its start value.
import { AlignmentType, type INumberingOptions, LevelFormat } from "docx";

export const STEPS = "steps";
export const BULLETS = "bullets";
export const LIST_LEVELS = 3;

const listIndent = (level: number) => ({ indent: { left: 720 + level * 360, hanging: 260 } });

// The start an ordered list counts from: 1 when it is missing, negative or not whole.
export const listStart = (start: unknown): number =>
  typeof start === "number" && Number.isInteger(start) && start >= 0 ? start : 1;

export const numbersReference = (start: number): string => (start === 1 ? "numbers" : `numbers-from-${start}`);

export class NumberingTracker {
  private readonly starts = new Set<number>();
  private nextInstance = 1;

  // The reference and a new instance for an ordered list starting at `start`.
  orderedList(start: unknown): { reference: string; instance: number } {
    const n = listStart(start);
    if (n !== 1) this.starts.add(n);
    return { reference: numbersReference(n), instance: this.nextInstance++ };
  }

  definitions(primary: string): INumberingOptions {
    const numbers = (reference: string, start: number) => ({
      reference,
      levels: Array.from({ length: LIST_LEVELS }, (_, level) => ({
        level,
        format: LevelFormat.DECIMAL,
        text: `%${level + 1}.`,
        start: level === 0 ? start : 1,
        alignment: AlignmentType.START,
        style: { paragraph: listIndent(level) },
      })),
    });
    return {
      config: [
        {
          reference: STEPS,
          levels: [{ level: 0, format: LevelFormat.DECIMAL, text: "%1.", start: 1, style: { run: { bold: true, color: primary } } }],
        },
        {
          reference: BULLETS,
          levels: Array.from({ length: LIST_LEVELS }, (_, level) => ({
            level,
            format: LevelFormat.BULLET,
            text: "•",
            alignment: AlignmentType.START,
            style: { paragraph: listIndent(level) },
          })),
        },
        numbers("numbers", 1),
        ...[...this.starts].sort((a, b) => a - b).map((n) => numbers(numbersReference(n), n)),
      ],
    };
  }
}
