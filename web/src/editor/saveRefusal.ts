// What the editor says when the editing store keeps a record back because
// it breaks a limit or a rule of the documents: the field, named as its
// panel names it, and the limit it went past.
import type { TFunction } from "i18next";

import { LIMITS } from "../documents/schema";
import type { TextKey } from "../i18n/catalogue";
import type { SaveRefusal } from "./editingStore";

const GUIDE_FIELDS: Readonly<Record<string, TextKey>> = {
  title: "editor.title",
  description: "editor.description",
  tags: "editor.tags",
  owner: "editor.owner",
  intro: "editor.intro",
  outro: "editor.outro",
};

const STEP_FIELDS: Readonly<Record<string, TextKey>> = {
  actionText: "editor.stepText",
  altText: "editor.altText",
  notes: "editor.notes",
  heading: "editor.blockHeading",
  body: "editor.blockBody",
  "textParts.value": "editor.typedValue",
  "code.text": "editor.code.text",
  "code.output": "editor.code.output",
  "block.heading": "editor.blockHeading",
  "block.body": "editor.blockBody",
  "annotations.text": "editor.image.labelText",
};

// The panel's name of the field at `path` (a translation's field counts as
// the field itself), or null for a field no panel shows.
export function refusedField(refusal: SaveRefusal): TextKey | null {
  let path = refusal.fault.path;
  if (path[0] === "translations" && path.length > 2) path = path.slice(2);
  const names = path.filter((key): key is string => typeof key === "string");
  if (refusal.stepId === null) return GUIDE_FIELDS[names[0] ?? ""] ?? null;
  return STEP_FIELDS[names.slice(0, 2).join(".")] ?? STEP_FIELDS[names[0] ?? ""] ?? null;
}

// The save status while a record is kept back.
export function refusalText(t: TFunction, refusal: SaveRefusal): string {
  const { path, limit } = refusal.fault;
  if (refusal.stepId !== null && path.length === 1 && limit !== null) {
    if (path[0] === "annotations") return t("limits.notSavedMarks", { reason: t("limits.annotations", { limit: LIMITS.annotations }) });
    if (path[0] === "redactions") return t("limits.notSavedMarks", { reason: t("limits.blurs", { limit: LIMITS.redactions }) });
  }
  const key = refusedField(refusal);
  const field = key ? t(key) : path.join(".");
  return limit !== null ? t("limits.notSaved", { field, limit }) : t("limits.notSavedOther", { field });
}
