import { describe, expect, it } from "vitest";

import type { OcrLine } from "./ocrWords";
import { detectPersonalData, letterForm, STRENGTHS, type DetectOptions, type Finding } from "./personalData";
import { ocrLine } from "./personalDataFixtures";

type Case = {
  name: string;
  lines: OcrLine[];
  terms?: string[];
  options?: DetectOptions;
  // [kind, text] or [kind, text, label], in output order.
  expected: ([Finding["kind"], string] | [Finding["kind"], string, string])[];
};

const one = (text: string) => [ocrLine(10, 10, text)];
const gapped = (label: string, value: string) => [ocrLine(10, 10, `${label} ${value}`, { index: label.split(" ").length - 1, gap: 8 })];
const column = (heading: string, values: string[], pitch = 4) => [
  ocrLine(10, 10, heading),
  ...values.map((value, i) => ocrLine(10, 14 + i * pitch, value)),
];
const brief = (f: Finding) => (f.label === undefined ? [f.kind, f.text] : [f.kind, f.text, f.label]);

const cases: Case[] = [
  // Shapes.
  { name: "mobile in groups of five and six", lines: one("Call 07700 900123 today"), expected: [["phone", "07700 900123"]] },
  { name: "one repeated digit is no phone", lines: one("Call 00000 000000 today"), expected: [] },
  { name: "+44 with the trunk zero in brackets", lines: one("+44 (0)7700 900123"), expected: [["phone", "+44 (0)7700 900123"]] },
  { name: "card passing Luhn", lines: one("Card 4111 1111 1111 1111"), expected: [["card", "4111 1111 1111 1111"]] },
  { name: "card failing Luhn", lines: one("Card 4111 1111 1111 1112"), expected: [] },
  { name: "IBAN", lines: one("GB82 WEST 1234 5698 7654 32"), expected: [["iban", "GB82 WEST 1234 5698 7654 32"]] },
  { name: "IBAN with one digit changed", lines: one("GB82 WEST 1234 5698 7654 33"), expected: [] },
  { name: "National Insurance number", lines: one("NI AB 12 34 56 C"), expected: [["niNumber", "AB 12 34 56 C"]] },
  { name: "refused NI prefix", lines: one("NI GB 12 34 56 C"), expected: [] },
  { name: "postcode", lines: one("London SW1A 1AA"), expected: [["postcode", "SW1A 1AA"]] },
  { name: "postcode as OCR misreads it", lines: one("London SWIA IAA"), expected: [["postcode", "SWIA IAA"]] },
  { name: "both digit places read as O", lines: one("London SWOA OAA"), expected: [] },
  { name: "e-mail split by OCR", lines: one("ana . silva @ example . com"), expected: [["email", "ana . silva @ example . com"]] },
  {
    name: "path and file at thorough",
    lines: one("Open C:\\Users\\ana\\Report.docx"),
    options: { strength: "thorough" },
    expected: [
      ["file", "Report.docx"],
      ["path", "C:\\Users\\ana\\Report.docx"],
    ],
  },
  { name: "no path or file at standard", lines: one("Open C:\\Users\\ana\\Report.docx"), expected: [] },
  {
    name: "a failing IBAN run still yields the passing run inside it",
    lines: one("GB82 WEST 1234 5698 7654 32 XY99"),
    expected: [["iban", "GB82 WEST 1234 5698 7654 32"]],
  },
  {
    name: "a failing card run is cut into tokens",
    lines: one("4111 1111 1111 1111 9"),
    expected: [["card", "4111 1111 1111 1111"]],
  },
  // Labels.
  { name: "name after a colon", lines: one("Name: Ana Silva"), expected: [["name", "Ana Silva", "Name"]] },
  { name: "no labelled names at light", lines: one("Name: Ana Silva"), options: { strength: "light" }, expected: [] },
  { name: "label set apart by a wide gap", lines: gapped("Date of birth", "12/03/1985"), expected: [["dateOfBirth", "12/03/1985", "Date of birth"]] },
  {
    name: "value on a line to the right",
    lines: [ocrLine(10, 10, "Date of birth"), ocrLine(40, 10.2, "12/03/1985")],
    expected: [["dateOfBirth", "12/03/1985", "Date of birth"]],
  },
  {
    name: "value on the line below",
    lines: [ocrLine(10, 10, "Date of birth"), ocrLine(10, 13, "12/03/1985")],
    expected: [["dateOfBirth", "12/03/1985", "Date of birth"]],
  },
  {
    name: "address over following lines, at most five more",
    lines: [ocrLine(10, 10, "Address:"), ...["1 High Street", "Flat 2", "Leeds", "West Yorkshire", "England", "Europe", "Earth"].map((t, i) => ocrLine(10, 12.5 + 2.5 * i, t))],
    expected: [["address", "1 High Street, Flat 2, Leeds, West Yorkshire, England, Europe", "Address"]],
  },
  { name: "column of five names under a heading", lines: column("Name", ["Ana Silva", "Ben Okoro", "Cleo Marsh", "Dev Patel", "Eve Stone"]), expected: [] },
  { name: "value meaning none", lines: one("Name: None"), expected: [] },
  { name: "value prompting for input", lines: one("Name: Enter your name"), expected: [] },
  // Combining.
  { name: "labelled phone covers its shape", lines: one("Mobile: 07700 900123"), expected: [["phone", "07700 900123", "Mobile"]] },
  { name: "safe term drops a name", lines: one("Name: Contoso Support"), options: { safe: ["contoso"] }, expected: [] },
  {
    name: "safe term never drops an always-blur word",
    lines: one("Project Contoso"),
    terms: ["Contoso"],
    options: { safe: ["contoso"] },
    expected: [["term", "Contoso"]],
  },
  { name: "account name", lines: one("Signed in as Ana Silva"), options: { people: ["ana silva"] }, expected: [["account", "Ana Silva"]] },
  { name: "account names need 3 characters", lines: one("Signed in as Al"), options: { people: ["Al"] }, expected: [] },
  { name: "account names need standard", lines: one("Signed in as Ana Silva"), options: { people: ["Ana Silva"], strength: "light" }, expected: [] },
  { name: "term inside a word is not found", lines: one("Bananas and ana"), terms: ["ana"], expected: [["term", "ana"]] },
  {
    name: "output order: shapes, terms, accounts line by line, then labels",
    lines: [ocrLine(10, 10, "Phone: 07700 900123"), ocrLine(10, 20, "Secret ana@example.com Ana Silva")],
    terms: ["secret"],
    options: { people: ["Ana Silva"] },
    expected: [
      ["email", "ana@example.com"],
      ["term", "Secret"],
      ["account", "Ana Silva"],
      ["phone", "07700 900123", "Phone"],
    ],
  },
];

describe("detectPersonalData", () => {
  it.each(cases)("$name", ({ lines, terms, options, expected }) => {
    expect(detectPersonalData(lines, terms ?? [], options).map(brief)).toEqual(expected);
  });

  it.each(STRENGTHS)("finds a mobile number at %s", (strength) => {
    expect(detectPersonalData(one("07700 900123"), [], { strength }).map((f) => f.kind)).toEqual(["phone"]);
  });

  it("reports two findings of one kind with the same rectangle once", () => {
    // The phone shape and its OCR-misread twin both match.
    const found = detectPersonalData(one("07700 900123"), []);
    expect(found).toHaveLength(1);
    expect(found[0]!.rect).toEqual({ x: 9.7, y: 9.7, w: 10.2, h: 2.6 });
  });

  it("limits the widened rectangle at the picture's edge", () => {
    const [found] = detectPersonalData([ocrLine(0.1, 0, "a@b.co")], []);
    expect(found!.rect).toEqual({ x: 0, y: 0, w: 5.2, h: 2.3 });
  });
});

describe("letterForm", () => {
  it("keeps letters and digits, lower-cased, with their offsets", () => {
    expect(letterForm("A-b 3é")).toEqual({ form: "ab3é", offsets: [0, 2, 4, 5] });
  });
});
