// A step with nothing in it yet: no target, picture, marks, notes or values.
// The editor's new manual steps and the blocks a merge adds start from it;
// the fields are written in the order every stored step has them.
import type { StepV1 } from "./schema";

export type EmptyStepFields = Pick<StepV1, "id" | "kind" | "action" | "textParts" | "textEdited" | "block" | "updatedBy"> & {
  at: string;
};

export function emptyStep({ id, kind, action, textParts, textEdited, block, at, updatedBy }: EmptyStepFields): StepV1 {
  return {
    id,
    sortKey: "i",
    kind,
    action,
    actionText: "",
    textParts,
    showValue: false,
    textEdited,
    notes: null,
    altText: null,
    context: { app: null, windowTitle: "" },
    target: null,
    media: null,
    highlight: null,
    crop: null,
    redactions: [],
    annotations: [],
    block,
    capturedAt: at,
    updatedAt: at,
    updatedBy,
    formatVersion: 1,
  };
}
