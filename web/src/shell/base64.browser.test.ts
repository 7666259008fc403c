// Base64 in Chromium, whose own decoder the page uses: it refuses what the
// page's decoder refuses, and reads what it reads.
import { describe, expect, it } from "vitest";
import { fromBase64, toBase64 } from "./base64";
import { NOT_BASE64 } from "./base64Cases";

describe("base64 through the platform's decoder", () => {
  it("is the decoder at work here", () => {
    expect(typeof (Uint8Array as unknown as { fromBase64?: unknown }).fromBase64).toBe("function");
  });

  it("refuses what is not whole groups of four with padding only at the end, and reads every length class", () => {
    for (const text of NOT_BASE64) expect(fromBase64(text), JSON.stringify(text)).toBeNull();
    for (const length of [0, 1, 2, 3, 4, 0x2001]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 37) & 0xff);
      expect(fromBase64(toBase64(bytes))).toEqual(bytes);
    }
  });
});
