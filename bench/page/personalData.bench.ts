// The personal-data detector at "thorough" on a dense screenshot: 60 lines of
// 8 words, labels with their values among them, beside joining and
// lower-casing the same lines once: vitest prints how many times slower the
// detector is than that.
import { bench, describe } from "vitest";

import { detectPersonalData } from "../../web/src/privacy/personalData";
import { ocrLine } from "../../web/src/privacy/personalDataFixtures";

const FILLERS = ["Open", "the", "report", "and", "check", "each", "value", "before", "sending", "it"];
const LABELLED = [
  "Name: Ana Silva",
  "Email: ana@example.com",
  "Phone: 07700 900123",
  "Address: 1 High Street",
  "Date of birth: 12/03/1985",
  "Customer ID: 88412345",
];
const lines = Array.from({ length: 60 }, (_, i) => {
  const words = Array.from({ length: 8 }, (_, j) => FILLERS[(i + j) % FILLERS.length]!);
  // Every third line carries a label and its value in its first words.
  const text = i % 3 === 0 ? [...LABELLED[(i / 3) % LABELLED.length]!.split(" "), ...words].slice(0, 8).join(" ") : words.join(" ");
  return ocrLine(2, 1 + i * 1.6, text);
});

describe("personal data in a dense screenshot", () => {
  bench("joining and lower-casing the lines", () => {
    for (const line of lines) void line.words.map((w) => w.text).join(" ").toLowerCase();
  });
  bench("the detector at thorough", () => {
    detectPersonalData(lines, ["contoso"], { strength: "thorough", people: ["Ana Silva"], safe: ["example"] });
  });
});
