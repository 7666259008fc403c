import { describe, expect, it } from "vitest";

import { DEFAULT_POLICY, managesPage, toPagePolicy } from "./policy";

const library = (i: number) => ({ name: `Library ${i}`, path: `\\\\server\\guides\\${i}` });

describe("page policy", () => {
  it("keeps every field that passes, in its checked form, and drops unknown keys", () => {
    const policy = toPagePolicy({
      libraries: [{ ...library(1), extra: true }],
      defaultLibrary: "Library 1",
      blurTerms: ["Project Falcon"],
      autoStart: true,
      locked: ["ExportFolder", "Other", 7],
      disableGuideLocks: true,
      language: "pt_PT",
      languageTone: "formal",
      blurStrength: "light",
      guideLockRecoveryPassword: "pbkdf2-sha256$600000$abc$def",
      somethingNew: "x",
    });
    expect(policy).toEqual({
      ...DEFAULT_POLICY,
      libraries: [library(1)],
      defaultLibrary: "Library 1",
      blurTerms: ["Project Falcon"],
      autoStart: true,
      locked: ["ExportFolder"],
      disableGuideLocks: true,
      language: "pt-PT",
      languageTone: "formal",
      blurStrength: "light",
      guideLockRecoveryPassword: "pbkdf2-sha256$600000$abc$def",
    });
  });

  it("gives a field that breaks its rule its default and keeps the others", () => {
    const policy = toPagePolicy({
      libraries: Array.from({ length: 101 }, (_, i) => library(i)),
      excludedApps: ["keepass.exe"],
      brandProfiles: ["x".repeat(4097)],
      blurTerms: Array(1001).fill("w"),
      defaultPdfBrand: 12,
      recordPcAndLogin: "yes",
      disableUpdateCheck: "true",
      language: "eo",
      languageTone: "loud",
      guideLockRecoveryPassword: "p".repeat(401),
    });
    expect(policy).toEqual({ ...DEFAULT_POLICY, excludedApps: ["keepass.exe"] });
    expect(toPagePolicy({ libraries: Array.from({ length: 100 }, (_, i) => library(i)) }).libraries).toHaveLength(100);
  });

  it.each([null, "nonsense", 7, [1, 2]])("leaves every default for %j", (answer) => {
    expect(toPagePolicy(answer)).toEqual(DEFAULT_POLICY);
  });

  it.each([
    [{}, false],
    [{ blurTerms: [] }, false],
    [{ blurTerms: ["x"] }, true],
    [{ autoStart: false }, true],
    [{ disableUpdateCheck: true }, true],
    [{ language: "de" }, true],
  ])("policy %j manages the page: %s", (answer, managed) => {
    expect(managesPage(toPagePolicy(answer))).toBe(managed);
  });
});
