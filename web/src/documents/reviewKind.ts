// Why a step that needs checking needs it: the panel's advice and which edits
// clear the flag depend on it, and the draft build names only "unnamed"
// clicks from their screenshots.
import type { StepV1 } from "./schema";

export type ReviewKind = "missed" | "fillEnd" | "appSwitch" | "code" | "typing" | "checkName" | "unnamed";

export function review_kind(step: Pick<StepV1, "action" | "textParts" | "naming">): ReviewKind {
  if (step.textParts.kind === "warning") return "missed";
  if (step.textParts.verb === "fill") return "fillEnd";
  if (step.action === "appswitch") return "appSwitch";
  if (step.action === "command" || step.action === "code" || step.action === "formula") return "code";
  // Recorded typing is "input"; "type" is kept for steps written that way.
  if (step.action === "input" || step.action === "type") return "typing";
  if (step.action === "click" && step.naming?.source === "screen") return "checkName";
  return "unnamed";
}
