import { describe, expect, it } from "vitest";

import { defaultSessionWording, SessionWordings } from "./sessionWording";

describe("the wording of a session", () => {
  it.each([
    ["fr", { language: null, tone: "formal" as const }, { language: "fr", tone: "formal" }],
    ["pt-BR", { language: null, tone: null }, { language: "pt-BR", tone: "casual" }],
    ["xx", { language: null, tone: "plain" as const }, { language: "en", tone: "plain" }],
  ])("in a window in %j with the policy %j", (language, policy, wording) => {
    expect(defaultSessionWording(language, policy)).toEqual(wording);
  });

  it("keeps what a session was first given", () => {
    let tone: "casual" | "formal" = "casual";
    const wordings = new SessionWordings(() => ({ language: "en", tone }));
    expect(wordings.of("a")).toEqual({ language: "en", tone: "casual" });
    tone = "formal";
    expect(wordings.of("a").tone).toBe("casual");
    expect(wordings.of("b").tone).toBe("formal");
    wordings.set("a", { language: "de", tone: "plain" });
    expect(wordings.of("a")).toEqual({ language: "de", tone: "plain" });
  });
});
