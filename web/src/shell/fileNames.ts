// Cleaning a name for use as a file name (settings, backups, brands and
// exports): control characters and the nine characters Windows forbids in
// names become blanks, runs of white space one blank, the ends are trimmed and
// at most 150 characters are kept. The cut counts code points, so it never
// leaves half of a surrogate pair (which JSON readers and base64 headers
// would refuse or garble).

const FORBIDDEN = /[\u0000-\u001f\\/:*?"<>|]/g;
export const MAX_FILE_NAME = 150;

export function clean_file_name(name: string, fallback = "Guide"): string {
  const cleaned = name.replace(FORBIDDEN, " ").replace(/\s+/g, " ").trim();
  const cut = Array.from(cleaned).slice(0, MAX_FILE_NAME).join("");
  return cut === "" ? fallback : cut;
}
