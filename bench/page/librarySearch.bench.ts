// One keystroke of the library screen's local search over 10,000 guide
// summaries (fold the query, match every guide, sort the matches), beside a
// plain `includes` filter over the same titles: vitest prints how many times
// slower the full search is than the plain filter.
import { bench, describe } from "vitest";

import { searchGuides, sortGuides, type GuideSummary } from "../../web/src/library/libraryModel";

const WORDS = ["Payroll", "Überblick", "expense", "Onboarding", "VPN", "Drucker", "Zoë", "invoice", "Résumé", "laptop"];
const guides: GuideSummary[] = Array.from({ length: 10_000 }, (_, i) => ({
  id: `guide-${i}`,
  title: `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} number ${i}`,
  updatedAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
  stepCount: i % 40,
  tags: [WORDS[(i * 3) % WORDS.length]!],
  owner: i % 5 === 0 ? "Zoë Müller" : null,
  reviewBy: null,
  thumbnailMediaId: null,
  openComments: 0,
  locked: null,
}));
const titles = guides.map((guide) => guide.title);
const NO_HITS = new Map();
let query = 0;
const QUERIES = ["uber", "pay", "resume", "zoe", "drucker 12"];

describe("one keystroke over 10,000 guides", () => {
  bench("plain includes over the titles", () => {
    const typed = QUERIES[query++ % QUERIES.length]!;
    titles.filter((title) => title.includes(typed));
  });
  bench("fold, match and sort", () => {
    const typed = QUERIES[query++ % QUERIES.length]!;
    sortGuides(searchGuides(guides, typed, NO_HITS), "updated");
  });
});
