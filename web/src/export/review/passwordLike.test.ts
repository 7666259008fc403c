import { describe, expect, it } from "vitest";

import { looksLikePassword } from "./passwordLike";

describe("password-looking typed values", () => {
  it.each(["Secret1", "tr0ub4dor&3", "12abc34", "  Secret1  "])("%s looks like a password", (value) => {
    expect(looksLikePassword(value)).toBe(true);
  });

  it.each([
    "abcdef",
    "hello world",
    "ana@example.com",
    "https://x.io/a1",
    "www.example.com",
    "2026-12-31",
    "AB1234",
    "$AB$1234",
    "Pass!",
    "abc123",
    `A1${"x".repeat(63)}`,
  ])("%s does not", (value) => {
    expect(looksLikePassword(value)).toBe(false);
  });
});
