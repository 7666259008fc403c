// The document words of every language that has its own, in the order of the
// language list; an exported document in any other language uses the English
// record. A new language's record is words/<code>.ts, shaped like en.ts with
// the language's own plural categories; words.test.ts holds it to English.
import type { Language } from "../../i18n/languages";
import ca from "./ca";
import da from "./da";
import de from "./de";
import el from "./el";
import en from "./en";
import es from "./es";
import et from "./et";
import fi from "./fi";
import fr from "./fr";
import ga from "./ga";
import hu from "./hu";
import id from "./id";
import it from "./it";
import ja from "./ja";
import ko from "./ko";
import mt from "./mt";
import nb from "./nb";
import nl from "./nl";
import ptBR from "./pt-BR";
import ptPT from "./pt-PT";
import ro from "./ro";
import sv from "./sv";
import tr from "./tr";
import vi from "./vi";
import zhHans from "./zh-Hans";
import zhHant from "./zh-Hant";
import type { DocumentWordsRecord } from "./record";

export type { DocumentWordsRecord } from "./record";

export const DOCUMENT_WORDS: Partial<Record<Language, DocumentWordsRecord>> = {
  en,
  de,
  fr,
  es,
  it,
  "pt-BR": ptBR,
  ja,
  "zh-Hans": zhHans,
  nl,
  ko,
  tr,
  "zh-Hant": zhHant,
  sv,
  id,
  vi,
  da,
  "pt-PT": ptPT,
  ro,
  hu,
  el,
  fi,
  nb,
  ca,
  et,
  ga,
  mt,
};
