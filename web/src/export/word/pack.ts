// The .docx package, made the same for the same document: the library gives
// its relationships random ids and stamps the parts and the package with the
// time, so those are replaced before the parts are zipped again.
import { type Document, Packer } from "docx";
import { unzipSync, zipSync, type Zippable } from "fflate";

// The earliest time a ZIP entry can carry, in the local time the ZIP writer reads.
const ZIP_TIME = new Date(1980, 0, 1, 0, 0, 0);

const RANDOM_RELATIONSHIP = /"rId([0-9a-z_-]{21})"/g;
const CORE_TIMES = /<dcterms:(created|modified)\b[^>]*>[^<]*<\/dcterms:\1>/g;

const decoder = new TextDecoder();
const encoder = new TextEncoder();

export async function packDocument(document: Document): Promise<Uint8Array> {
  const parts = unzipSync(new Uint8Array(await Packer.toArrayBuffer(document)));
  const relationshipIds = new Map<string, string>();
  const fixed: Zippable = {};
  for (const [path, bytes] of Object.entries(parts)) {
    if (!/\.(xml|rels)$/.test(path)) {
      fixed[path] = bytes;
      continue;
    }
    const text = decoder
      .decode(bytes)
      .replace(CORE_TIMES, "")
      .replace(RANDOM_RELATIONSHIP, (_, id: string) => {
        if (!relationshipIds.has(id)) relationshipIds.set(id, `rIdLink${relationshipIds.size + 1}`);
        return `"${relationshipIds.get(id)!}"`;
      });
    fixed[path] = encoder.encode(text);
  }
  return zipSync(fixed, { mtime: ZIP_TIME });
}
