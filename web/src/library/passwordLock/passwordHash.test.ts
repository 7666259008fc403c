import { afterEach, describe, expect, it, vi } from "vitest";

import { toBase64 } from "../../shell/base64";
import { checkPassword, hashPassword } from "./passwordHash";

const hex = (text: string) => new Uint8Array(text.match(/../g)!.map((pair) => parseInt(pair, 16)));

// RFC 7914, section 11: PBKDF2-HMAC-SHA-256 of "Password" with salt "NaCl",
// 80,000 iterations, 64 bytes.
const RFC_KEY = hex(
  "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56" +
    "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d",
);
const SALT = toBase64(new TextEncoder().encode("NaCl"));
const stored = (key: Uint8Array, iterations = "80000", salt = SALT) => `pbkdf2-sha256$${iterations}$${salt}$${toBase64(key)}`;
const RFC_TEXT = stored(RFC_KEY.slice(0, 32));

afterEach(() => vi.restoreAllMocks());

describe("password hashes", () => {
  it("check the RFC 7914 vector's first 32 bytes as a stored key", async () => {
    expect(await checkPassword("Password", RFC_TEXT)).toBe(true);
    expect(await checkPassword("password", RFC_TEXT)).toBe(false);
  });

  it("hash with 600,000 iterations, a 16-byte salt and a 32-byte key", async () => {
    const text = await hashPassword("correct horse");
    expect(text).toMatch(/^pbkdf2-sha256\$600000\$[A-Za-z0-9+/]{22}==\$[A-Za-z0-9+/]{43}=$/);
    expect(await checkPassword("correct horse", text)).toBe(true);
  });

  it("salt every hash afresh", async () => {
    const [first, second] = [await hashPassword("correct horse", 1000), await hashPassword("correct horse", 1000)];
    expect(first).not.toBe(second);
    expect(await checkPassword("correct horse", first)).toBe(true);
    expect(await checkPassword("correct horse", second)).toBe(true);
  });

  it("ignore blanks around the stored text", async () => {
    expect(await checkPassword("Password", `  ${RFC_TEXT}\n`)).toBe(true);
  });

  it("never fit a text with fewer than 1,000 iterations, even for the right password", async () => {
    expect(await checkPassword("correct horse", await hashPassword("correct horse", 999))).toBe(false);
  });

  it.each([
    ["9 digits", stored(RFC_KEY.slice(0, 32), "000080000")],
    ["salt that is not base64", stored(RFC_KEY.slice(0, 32), "80000", "Tm=DbA==")],
    ["salt without its padding", stored(RFC_KEY.slice(0, 32), "80000", "TmFDbA")],
    ["foreign prefix", RFC_TEXT.replace("pbkdf2-sha256", "pbkdf2-sha512")],
    ["shorter key", stored(RFC_KEY.slice(0, 16))],
    ["longer key", stored(RFC_KEY)],
    ["empty text", ""],
  ])("never fit a %s", async (_, text) => {
    expect(await checkPassword("Password", text)).toBe(false);
  });

  // A crafted lock in a shared library must not make a try take minutes.
  it("refuse more than 10,000,000 iterations without deriving", async () => {
    const derive = vi.spyOn(crypto.subtle, "deriveBits");
    expect(await checkPassword("Password", stored(RFC_KEY.slice(0, 32), "10000001"))).toBe(false);
    expect(await checkPassword("Password", stored(RFC_KEY.slice(0, 32), "99999999"))).toBe(false);
    expect(derive).not.toHaveBeenCalled();
  });
});
