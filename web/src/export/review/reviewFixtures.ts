// Small guides for the export dialog's checks.
import type { StepV1 } from "../../documents/schema";
import { Translation } from "../../i18n/translation";
import { click, decimalSortKey, step } from "../../wording/testRecords";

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
