// Small guides for the export dialog's checks.
import type { StepV1 } from "../../documents/schema";
import { Translation } from "../../i18n/translation";
import { click, decimalSortKey, step } from "../../wording/testRecords";
import type { QuickEditLibrary } from "./quickEditSaves";

export { click };

export const english = new Translation();
export const t = (key: string, values?: Record<string, string | number>) => english.translate(key as never, values);

export const typed = (n: number, value: string, shown: boolean, fields: Partial<StepV1> = {}): StepV1 =>
  click(n, {
    action: "input",
    actionText: shown ? `Type “${value}” in Name` : "Type in Name",
    textParts: { verb: "type", target: "Name", kind: "field", value },
    showValue: shown,
    ...fields,
  });

export const header = (n: number, heading: string): StepV1 =>
  step({ id: `b${n}`, sortKey: decimalSortKey(n), kind: "block", action: "block", block: { type: "header", heading, body: null } });

// The library a quick edit stores its steps in: each step written, as
// "<id>:<text>", or refused with `failure` while it is set.
export function quickEditLibrary(failure: { current: unknown } = { current: null }) {
  const saved: string[] = [];
  const calls: string[] = [];
  const library = {
    saveStep: async (_libraryId: string, _guideId: string, written: unknown) => {
      if (failure.current !== null) throw failure.current;
      const { id, actionText, annotations } = written as StepV1;
      saved.push(`${id}:${actionText}${annotations.length > 0 ? `+${annotations.length}` : ""}`);
    },
    openForEditing: async () => {
      calls.push("lock");
      return { kind: "editing" };
    },
    releaseLock: async () => void calls.push("release"),
    keepalive: { saveStep: (_libraryId: string, _guideId: string, written: unknown) => (saved.push(`parting ${(written as StepV1).id}`), true) },
  } as unknown as QuickEditLibrary;
  return { library, saved, calls };
}
