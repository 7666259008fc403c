import { describe, expect, it, vi } from "vitest";

import { capabilitiesFor } from "./capabilities";
import { describeFailure, errorSummary } from "./errors";
import { windowKindOf } from "./windowKind";

describe("window kind", () => {
  it.each([
    ["", "main"],
    ["?recorder-bar", "recorder-bar"],
    ["?shortcut-popup", "shortcut-popup"],
    ["?recorder-bar&shortcut-popup", "shortcut-popup"],
  ])("%j routes to %s", (search, kind) => expect(windowKindOf(search)).toBe(kind));
});

describe("capabilities", () => {
  it("gives every non-Linux user agent the Windows column", () => {
    const windows = capabilitiesFor("Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120");
    expect(windows).toMatchObject({ hideBar: true, screenWords: "windowsOcr", programNames: "exe", autoStart: "windows" });
    expect(capabilitiesFor("Mozilla/5.0 (X11; Linux x86_64)")).toMatchObject({ hideBar: false, screenWords: "tesseract" });
  });
});

describe("failure text", () => {
  const texts: Record<string, string> = { "errors.storage": "Couldn't save: {{detail}}", "recorder.commandFailed": "That didn't work." };
  const lookup = (key: string, values?: Record<string, string>) =>
    texts[key]?.replace("{{detail}}", values?.detail ?? "");

  it("shows the code's own text with the message as detail", () => {
    expect(describeFailure({ code: "storage", message: "disk full" }, "recorder.commandFailed", lookup)).toBe(
      "Couldn't save: disk full",
    );
  });
  it("falls back and warns for an unknown code", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(describeFailure({ code: "mystery", message: "why" }, "recorder.commandFailed", lookup)).toBe("That didn't work.");
    expect(warn).toHaveBeenCalledWith('Shown as "That didn\'t work.":', "why");
    warn.mockRestore();
  });
  it("summarises failures for the log without quoted text", () => {
    expect(errorSummary({ code: "storage", message: 'cannot write "C:\\x.pdf" now' })).toBe("storage: cannot write … now");
    expect(errorSummary(new TypeError("bad `thing`"))).toBe("TypeError: bad …");
    expect(errorSummary("plain")).toBe("string: plain");
    expect(errorSummary({ code: "busy" })).toBe("busy");
  });
});
