// Base64 between bytes and text: round trips, what is refused, and texts of
// a large font's size.
import { describe, expect, it } from "vitest";
import { dataUrlBytes, fromBase64, toBase64 } from "./base64";
import { NOT_BASE64 } from "./base64Cases";

describe("base64", () => {
  it("round-trips bytes of every length class", () => {
    for (const length of [0, 1, 2, 3, 4, 0x2001]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 37) & 0xff);
      expect(fromBase64(toBase64(bytes))).toEqual(bytes);
    }
    expect(toBase64(new TextEncoder().encode("AB"))).toBe("QUI=");
  });

  it("refuses what is not whole groups of four with padding only at the end", () => {
    for (const text of NOT_BASE64) expect(fromBase64(text), text).toBeNull();
    expect(dataUrlBytes("data:font/ttf,QUJD")).toBeNull();
    expect(dataUrlBytes("data:font/ttf;base64,QUJD")).toEqual(new TextEncoder().encode("ABC"));
  });

  it("decodes the text of a font of many megabytes", () => {
    const bytes = new Uint8Array(12 << 20).fill(7);
    bytes[bytes.length - 1] = 1;
    const text = Buffer.from(bytes).toString("base64");
    const decoded = fromBase64(text);
    expect(decoded && Buffer.from(decoded).equals(bytes)).toBe(true);
    expect(fromBase64(`${text.slice(0, -4)}QU*=`)).toBeNull();
  });
});
