// The document words of every language that has its own, in the order of the
// language list; an exported document in any other language uses the English
// record. A new language's record is words/<code>.ts, shaped like en.ts with
// the language's own plural categories; words.test.ts holds it to English.
import type { Language } from "../../i18n/languages";
import ca from "./ca";
import da from "./da";
import de from "./de";
import en from "./en";
import es from "./es";
import fr from "./fr";
import it from "./it";
import nb from "./nb";
import nl from "./nl";
import ptBR from "./pt-BR";
import ptPT from "./pt-PT";
import ro from "./ro";
import sv from "./sv";
import type { DocumentWordsRecord } from "./record";

export type { DocumentWordsRecord } from "./record";

export const DOCUMENT_WORDS: Partial<Record<Language, DocumentWordsRecord>> = {
  en,
  de,
  fr,
  es,
  it,
  "pt-BR": ptBR,
  nl,
  sv,
  da,
  "pt-PT": ptPT,
  ro,
  nb,
  ca,
};
