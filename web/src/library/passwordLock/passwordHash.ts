// Password hashes of guide locks: PBKDF2 with HMAC-SHA-256 through the
// browser's Web Crypto, stored as one text:
//
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
//
// The page writes 600,000 iterations, a fresh 16-byte salt and a 32-byte key.
// Checking accepts any count from 1,000 to 10,000,000: a stored text is read
// from a shared folder, and a crafted count in the billions would make every
// try take minutes.
import { fromBase64, toBase64 } from "../../shell/base64";

export const HASH_ITERATIONS = 600_000;
export const MIN_CHECK_ITERATIONS = 1_000;
export const MAX_CHECK_ITERATIONS = 10_000_000;
const SALT_BYTES = 16;
const KEY_BITS = 256;

const HASH_TEXT = /^pbkdf2-sha256\$([0-9]{1,8})\$([A-Za-z0-9+/=]{4,200})\$([A-Za-z0-9+/=]{4,200})$/;

async function derive(password: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey("raw", new TextEncoder().encode(password), "PBKDF2", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits(
    { name: "PBKDF2", hash: "SHA-256", salt: salt as Uint8Array<ArrayBuffer>, iterations },
    key,
    KEY_BITS,
  );
  return new Uint8Array(bits);
}

// The hash text of a password with a fresh salt. `iterations` is for tests
// that cannot wait for the real count.
export async function hashPassword(password: string, iterations: number = HASH_ITERATIONS): Promise<string> {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const key = await derive(password, salt, iterations);
  return `pbkdf2-sha256$${iterations}$${toBase64(salt)}$${toBase64(key)}`;
}

// Whether the password fits the hash text. A text that cannot be read, or
// whose count lies outside 1,000 to 10,000,000, never fits.
export async function checkPassword(password: string, hashText: string): Promise<boolean> {
  const match = HASH_TEXT.exec(hashText.trim());
  if (!match) return false;
  const iterations = Number(match[1]);
  if (iterations < MIN_CHECK_ITERATIONS || iterations > MAX_CHECK_ITERATIONS) return false;
  const salt = fromBase64(match[2]!);
  const stored = fromBase64(match[3]!);
  if (salt === null || stored === null) return false;
  const derived = await derive(password, salt, iterations);
  // Compared without stopping at the first difference.
  let difference = derived.length ^ stored.length;
  for (let i = 0; i < derived.length; i += 1) difference |= derived[i]! ^ (stored[i] ?? 0);
  return difference === 0;
}
