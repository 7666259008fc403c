// The document words of every language that has its own, in the order of the
// language list; an exported document in any other language uses the English
// record. A new language's record is words/<code>.ts, shaped like en.ts with
// the language's own plural categories; words.test.ts holds it to English.
import type { Language } from "../../shell/languages";
import bg from "./bg";
import ca from "./ca";
import cs from "./cs";
import da from "./da";
import de from "./de";
import el from "./el";
import en from "./en";
import es from "./es";
import et from "./et";
import fi from "./fi";
import fr from "./fr";
import ga from "./ga";
import hr from "./hr";
import hu from "./hu";
import id from "./id";
import it from "./it";
import ja from "./ja";
import ko from "./ko";
import lt from "./lt";
import lv from "./lv";
import mt from "./mt";
import nb from "./nb";
import nl from "./nl";
import pl from "./pl";
import ptBR from "./pt-BR";
import ptPT from "./pt-PT";
import type { DocumentWordsRecord } from "./record";
import ro from "./ro";
import ru from "./ru";
import sk from "./sk";
import sl from "./sl";
import srCyrl from "./sr-Cyrl";
import srLatn from "./sr-Latn";
import sv from "./sv";
import tr from "./tr";
import uk from "./uk";
import vi from "./vi";
import zhHans from "./zh-Hans";
import zhHant from "./zh-Hant";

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
  pl,
  ru,
  uk,
  cs,
  da,
  "pt-PT": ptPT,
  ro,
  hu,
  el,
  fi,
  nb,
  sk,
  bg,
  hr,
  "sr-Latn": srLatn,
  "sr-Cyrl": srCyrl,
  ca,
  et,
  ga,
  mt,
  lt,
  sl,
  lv,
};
