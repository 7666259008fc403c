// One typed character in a 1,000-step guide: the store applies the edit
// (merging it into the typing entry), sorts the steps again and queues the
// write, beside copying the step array once: vitest prints how many times
// slower the keystroke is than the copy.
import { bench, describe } from "vitest";

import type { GuideDocument, StepV1 } from "../../web/src/documents/schema";
import { EditingStore, type EditorStorage } from "../../web/src/editor/editingStore";
import { editStepText } from "../../web/src/editor/edits";

const STAMP = "2026-01-01T00:00:00.000Z";
const steps: StepV1[] = Array.from({ length: 1_000 }, (_, i) => ({
  id: `step-${i}`,
  sortKey: `a${i.toString(36).padStart(4, "0")}`,
  kind: "interaction",
  action: "click",
  actionText: `Click button ${i}`,
  textParts: { verb: "Click", target: `button ${i}`, kind: "button" },
  showValue: false,
  textEdited: false,
  notes: null,
  altText: null,
  context: { app: "app.exe", windowTitle: "App" },
  target: null,
  media: null,
  highlight: null,
  crop: null,
  redactions: [],
  annotations: [],
  block: null,
  capturedAt: STAMP,
  updatedAt: STAMP,
  updatedBy: "",
  formatVersion: 1,
}));
const doc: GuideDocument = {
  guide: {
    id: "bench", title: "Bench", description: "", intro: null, outro: null, brandProfileId: null, tags: [], owner: "",
    reviewBy: null, createdAt: STAMP, createdBy: "", updatedAt: STAMP, updatedBy: "", formatVersion: 1,
  },
  steps,
};
// Writes never finish, so only applying and queueing are measured.
const never = () => new Promise<never>(() => undefined);
const storage: EditorStorage = { saveGuide: never, saveStep: never, deleteStep: never, loadImage: never };
const store = new EditingStore(doc, storage, "Bench");
let typed = "";

describe("one typed character in a 1,000-step guide", () => {
  bench("copying the step array once", () => {
    void [...store.doc.steps];
  });
  bench("apply with coalescing, sort and queueing", () => {
    typed = typed.length > 200 ? "" : `${typed}x`;
    store.apply(editStepText("step-500", typed));
  });
});
