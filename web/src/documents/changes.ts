// The shape of a page edit: every edit is a labelled list of record changes
// that can be applied, undone and merged. Records are never changed in
// place, so a change holds the record objects from before and after.
import type { GuideV1, StepV1 } from "./schema";

// One changed record. For a step, `before` null means the change creates the
// step and `after` null that it deletes it; `id` is the step's id.
export type DocChange =
  | { kind: "guide"; before: GuideV1; after: GuideV1 }
  | { kind: "step"; id: string; before: StepV1 | null; after: StepV1 | null };

// One undoable edit. `at` is when it was made (milliseconds since 1970);
// only entries with a `coalesceKey` (typing) may merge with the next one.
export type HistoryEntry = {
  label: string;
  changes: DocChange[];
  at: number;
  coalesceKey?: string;
};

// Who makes an edit and when: every record an edit changes gets `updatedAt`
// (this time as ISO text) and `updatedBy` (this name).
export type EditContext = { at: number; by: string };
