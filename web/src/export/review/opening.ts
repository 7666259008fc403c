// What the review dialog opens on (the guide or draft, its format and the
// editor behind it, if any) and the services it runs with.
import type { GuideDocument } from "../../documents/schema";
import type { Holding, UnstoredEdits, UnstoredTarget } from "../../editor/unstored";
import type { BrandProfile } from "../../settings/brandProfile";
import type { LibraryBridge, PlatformBridge } from "../../shell/bridge";
import type { PagePolicy } from "../../shell/policy";
import type { ConfirmRequest } from "../../ui/ConfirmHost";
import type { ToastMessage } from "../../ui/Toast";
import type { ExportFormat } from "../run/orchestrator";
import type { ExportSource } from "./results";
import type { EditorHandle } from "./reviewEdits";

export type ExportServices = {
  platform: PlatformBridge;
  // The library's commands as the guide lock service guards them.
  library: LibraryBridge;
  brands: () => BrandProfile[];
  policy: PagePolicy;
  author: string;
  notify: (message: Omit<ToastMessage, "id">) => void;
  describe: (failure: unknown, fallbackKey?: string) => string;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  // Stores a recording draft as a guide; true when it did.
  saveDraft?: (() => Promise<boolean>) | null;
  // The window's record of edits not stored yet, where the quick edits are
  // kept as the editor's are; and the hold that keeps its keeper off a
  // guide while the dialog loads it (the answer gives it back).
  unstored?: UnstoredEdits;
  holdEdits?: (target: Extract<UnstoredTarget, { kind: "guide" }>) => Promise<() => void>;
};

export type ExportOpening = {
  format: ExportFormat;
  source: ExportSource;
  doc: GuideDocument;
  flush?: (() => Promise<void>) | null;
  // How the editor's saves stand: a failure to store said in the dialog goes once they landed.
  saves?: Pick<Holding, "stored" | "watch"> | null;
  // Gives back the hold on the guide's kept edits taken while it loaded.
  release?: (() => void) | null;
  editor?: EditorHandle | null;
  sequence?: { index: number; total: number } | null;
};
