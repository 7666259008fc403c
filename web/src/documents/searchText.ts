// Two small text rules that more than one screen shares: folding text for
// search, and reducing a web address to the site name kept in the list of
// sites never to record.

// Folds text for "contains" searches: every code point is lower-cased and
// stripped of its accents, and the result keeps exactly one code point per
// source code point, so a match's position in the folded text is its
// position in the original (counted in code points).
export function foldForSearch(text: string): string {
  let folded = "";
  for (const char of text) {
    const lower = String.fromCodePoint(char.toLowerCase().codePointAt(0)!);
    folded += String.fromCodePoint(lower.normalize("NFD").codePointAt(0)!);
  }
  return folded;
}

const HOST_NAME = /^(?=.{1,253}$)[a-z0-9-]{1,63}(\.[a-z0-9-]{1,63})*$/;

// The site name of a typed address or host ("https://WWW.Example.com/path"
// gives "example.com"), or null when it names no usable host.
export function siteName(text: string): string | null {
  const typed = text.trim().toLowerCase();
  if (typed === "") return null;
  let host: string;
  try {
    host = new URL(typed.includes("://") ? typed : `https://${typed}`).hostname;
  } catch {
    return null;
  }
  host = host.replace(/\.$/, "").replace(/^www\./, "");
  return HOST_NAME.test(host) ? host : null;
}
