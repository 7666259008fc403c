// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { DEFAULT_POLICY } from "../shell/policy";
import { accountNames, useDetectOptions } from "./privacySources";

describe("the account names personal-detail suggestions look for", () => {
  it("keeps trimmed names of three characters or more, once each, with the display name", () => {
    expect(accountNames([" ana ", "Al", "ana", 7, "Tess Tester"], "  Bo  ")).toEqual(["ana", "Tess Tester"]);
    expect(accountNames("not a list", "Tess")).toEqual(["Tess"]);
  });

  it("asks the application again when the display name changes, and a failing answer counts as none", async () => {
    const answers: (() => Promise<unknown>)[] = [
      () => Promise.resolve(["tess.t"]),
      () => Promise.resolve(["tess.t", "TESTPC\\tess"]),
      () => Promise.reject(new Error("offline")),
    ];
    const identityNames = vi.fn(() => answers.shift()!());
    const { result, rerender } = renderHook(({ name }) => useDetectOptions(identityNames, name, DEFAULT_POLICY, null), {
      initialProps: { name: "Tess" },
    });
    await act(async () => undefined);
    expect(result.current.people).toEqual(["tess.t", "Tess"]);

    rerender({ name: "Tess Tester" });
    await act(async () => undefined);
    expect(identityNames).toHaveBeenCalledTimes(2);
    expect(result.current.people).toEqual(["tess.t", "TESTPC\\tess", "Tess Tester"]);

    rerender({ name: "Tess T" });
    await act(async () => undefined);
    expect(result.current.people).toEqual(["Tess T"]);
  });

  it("drops an answer that comes after the name changed again", async () => {
    let answerSlow: (names: unknown) => void = () => undefined;
    const slow = new Promise<unknown>((resolve) => (answerSlow = resolve));
    const answers: (() => Promise<unknown>)[] = [() => slow, () => Promise.resolve(["new.name"])];
    const identityNames = () => answers.shift()!();
    const { result, rerender } = renderHook(({ name }) => useDetectOptions(identityNames, name, DEFAULT_POLICY, null), {
      initialProps: { name: "Old Name" },
    });
    rerender({ name: "New Name" });
    await act(async () => undefined);
    answerSlow(["old.name"]);
    await act(async () => undefined);
    expect(result.current.people).toEqual(["new.name", "New Name"]);
  });
});
