// What every language's book must hold: all keys of the English tones, the
// terminal and shortcut names, plural forms for exactly the plural
// categories of its language, and in each template exactly the placeholders
// of the English template of its key. A book may carry click templates for kinds that English
// lacks in that tone (Korean plain has one for listItem, for example).
import { NAMING_KINDS } from "../../documents/schema";
import { isLanguage } from "../../shell/languages";
import {
  clickTemplate,
  LANGUAGE_PLURALS,
  SHORTCUT_IDS,
  TEMPLATE_KEYS,
  TERMINALS,
  TONES,
  type ClickKind,
  type LanguagePhrases,
  type PhraseBook,
} from "../phraseBook";
import en from "./en";

const CLICK_KINDS: readonly string[] = NAMING_KINDS.filter((k) => k !== "document" && k !== "inputPanel");
const TONE_MEMBERS = new Set<string>([...TEMPLATE_KEYS, "click", "missed", "touch"]);

const placeholders = (template: string): string =>
  [...new Set([...template.matchAll(/\{([\p{L}\p{N}_]+)\}/gu)].map((m) => m[1]))].sort().join(",");

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// The problems of one language's book, each a sentence naming the place;
// none for a complete book.
export function bookProblems(code: string, book: unknown, reference: LanguagePhrases = en): string[] {
  const problems: string[] = [];
  if (!isLanguage(code)) return [`${code}: not an interface language`];
  if (!isRecord(book)) return [`${code}: not a book`];

  // A template must be text with the placeholders of its English model.
  const checkTemplate = (where: string, value: unknown, model: string) => {
    if (typeof value !== "string" || value === "") problems.push(`${where}: missing`);
    else if (placeholders(value) !== placeholders(model)) problems.push(`${where}: placeholders differ from English`);
  };
  const checkNames = (member: "terminals" | "shortcuts", ids: readonly string[]) => {
    const names = book[member];
    if (!isRecord(names)) return problems.push(`${code} ${member}: missing`);
    for (const id of ids) if (typeof names[id] !== "string" || names[id] === "") problems.push(`${code} ${member}.${id}: missing`);
    for (const id of Object.keys(names)) if (!ids.includes(id)) problems.push(`${code} ${member}.${id}: unknown`);
  };

  for (const tone of TONES) {
    const phrases = book[tone];
    const model = reference[tone];
    if (!isRecord(phrases)) {
      problems.push(`${code} ${tone}: missing`);
      continue;
    }
    for (const key of Object.keys(phrases)) if (!TONE_MEMBERS.has(key)) problems.push(`${code} ${tone}.${key}: unknown`);
    for (const key of TEMPLATE_KEYS) checkTemplate(`${code} ${tone}.${key}`, phrases[key], model[key]);

    const click = isRecord(phrases.click) ? phrases.click : {};
    for (const kind of Object.keys(model.click)) if (!(kind in click)) problems.push(`${code} ${tone}.click.${kind}: missing`);
    for (const [kind, template] of Object.entries(click)) {
      if (!CLICK_KINDS.includes(kind)) problems.push(`${code} ${tone}.click.${kind}: unknown`);
      // Held to the English template of the same kind, or of the kind English
      // falls back to (listItem to other).
      else checkTemplate(`${code} ${tone}.click.${kind}`, template, clickTemplate(model, kind as ClickKind));
    }

    const categories: readonly string[] = LANGUAGE_PLURALS[code];
    for (const member of ["missed", "touch"] as const) {
      const forms = isRecord(phrases[member]) ? phrases[member] : {};
      for (const category of categories) checkTemplate(`${code} ${tone}.${member}.${category}`, forms[category], model[member].other);
      for (const category of Object.keys(forms)) {
        if (!categories.includes(category)) problems.push(`${code} ${tone}.${member}.${category}: ${code} has no such plural form`);
      }
    }
  }
  checkNames("terminals", TERMINALS);
  checkNames("shortcuts", SHORTCUT_IDS);
  return problems;
}

export function phraseBookProblems(book: PhraseBook): string[] {
  const problems = book.en ? [] : ["en: missing"];
  for (const [code, entry] of Object.entries(book)) problems.push(...bookProblems(code, entry));
  return problems;
}
