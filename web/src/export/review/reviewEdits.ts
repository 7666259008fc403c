// The edits made in the export dialog. Opened from the editor, they go to the
// editor's store (its undo history and saving); for a saved guide otherwise,
// to a store of the dialog's own that stores them the same way
// (quickEditSaves), through the same handle. A draft's edits without its
// editor stay in the dialog's own document and history.
import type { GuideDocument, StepV1 } from "../../documents/schema";
import type { DocChange, EditContext } from "../../documents/changes";
import type { EditFunction } from "../../editor/editingStore";
import { applyChanges, emptyHistory, type EditHistory, pushHistory, redoEntry, undoEntry } from "../../documents/history";

// The open editor (or the store that stands in for it) as the dialog uses it.
export type EditorHandle = {
  doc: () => GuideDocument;
  apply: (edit: EditFunction) => unknown;
  undo: () => unknown;
  redo: () => unknown;
  // Shows the step in the editor (the dialog closes first).
  showStep?: (stepId: string) => void;
  // The editor only shows the guide: nothing can be fixed from the dialog.
  readOnly?: boolean;
};

export type OwnEdits = { context: () => EditContext };

// The steps a list of changes leaves behind (deleted ones as they were).
function changedSteps(doc: GuideDocument, changes: readonly DocChange[]): StepV1[] {
  const ids = new Set(changes.flatMap((c) => (c.kind === "step" ? [c.id] : [])));
  return doc.steps.filter((s) => ids.has(s.id));
}

// Which steps differ between two documents (records are never changed in place).
function differingSteps(before: GuideDocument, after: GuideDocument): StepV1[] {
  const old = new Map(before.steps.map((s) => [s.id, s]));
  return after.steps.filter((s) => old.get(s.id) !== s);
}

export class ReviewEdits {
  private current: GuideDocument;
  private history: EditHistory = emptyHistory();

  constructor(
    doc: GuideDocument,
    private readonly target: { editor: EditorHandle } | { own: OwnEdits },
  ) {
    this.current = "editor" in target ? target.editor.doc() : doc;
  }

  get doc(): GuideDocument {
    return "editor" in this.target ? this.target.editor.doc() : this.current;
  }

  get canUndo(): boolean {
    return "editor" in this.target || this.history.past.length > 0;
  }

  // Applies an edit; answers the steps it changed.
  apply(edit: EditFunction): StepV1[] {
    const target = this.target;
    if ("editor" in target) return this.throughEditor(() => target.editor.apply(edit));
    const own = target.own;
    const entry = edit(this.current, own.context());
    if (!entry || entry.changes.length === 0) return [];
    this.current = applyChanges(this.current, entry.changes, "do");
    this.history = pushHistory(this.history, entry);
    return changedSteps(this.current, entry.changes);
  }

  undo(): StepV1[] {
    const target = this.target;
    if ("editor" in target) return this.throughEditor(() => target.editor.undo());
    return this.move(undoEntry(this.current, this.history));
  }

  redo(): StepV1[] {
    const target = this.target;
    if ("editor" in target) return this.throughEditor(() => target.editor.redo());
    return this.move(redoEntry(this.current, this.history));
  }

  private throughEditor(work: () => unknown): StepV1[] {
    const before = this.doc;
    work();
    return differingSteps(before, this.doc);
  }

  private move(move: ReturnType<typeof undoEntry>): StepV1[] {
    if (!move) return [];
    this.current = move.doc;
    this.history = move.history;
    return changedSteps(this.current, move.changes);
  }
}
