// Turning a failed command into text for the user.

export type Lookup = (key: string, values?: Record<string, string>) => string | undefined;

export function failureCode(failure: unknown): string | undefined {
  if (typeof failure === "object" && failure !== null && typeof (failure as { code?: unknown }).code === "string")
    return (failure as { code: string }).code;
  if (failure instanceof Error) return failure.message;
  return undefined;
}

function failureMessage(failure: unknown): string | undefined {
  if (typeof failure === "string") return failure;
  if (typeof failure === "object" && failure !== null) {
    const message = (failure as { message?: unknown }).message;
    if (typeof message === "string") return message;
  }
  return undefined;
}

// The interface's text for the failure's code, when it has one.
export function knownFailureText(failure: unknown, lookup: Lookup): string | undefined {
  const code = failureCode(failure);
  return code === undefined ? undefined : lookup(`errors.${code}`, { detail: failureMessage(failure) ?? "" });
}

// The screen's fallback text is shown when the interface has no text for the
// code; the message then goes to the console.
export function describeFailure(failure: unknown, fallbackKey: string, lookup: Lookup): string {
  const known = knownFailureText(failure, lookup);
  if (known !== undefined) return known;
  const message = failureMessage(failure) ?? "";
  const fallback = lookup(fallbackKey) ?? fallbackKey;
  if (message !== "") console.warn(`Shown as "${fallback}":`, message);
  return fallback;
}

const QUOTED = /"[^"]*"|'[^']*'|“[^”]*”|‘[^’]*’|`[^`]*`/g;

// The one-line summary of a failure for the application log: quoted stretches
// are hidden, since they may hold file names or guide text.
export function errorSummary(failure: unknown): string {
  let code: string;
  if (typeof failure === "object" && failure !== null && typeof (failure as { code?: unknown }).code === "string")
    code = (failure as { code: string }).code;
  else if (failure instanceof Error) code = failure.name;
  else code = failure === null ? "null" : typeof failure;
  const message = failureMessage(failure);
  if (message === undefined || message === "") return code;
  return `${code}: ${message.replace(QUOTED, "…").slice(0, 300)}`;
}
