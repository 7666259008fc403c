// The phrase book: one module per language, collected here in the order of
// the language list. A language without a module is worded in English (its
// key caps and plural rules still follow its own code). To add a language,
// write books/<code>.ts with the same shape as en.ts (with the language's own
// plural categories, see LANGUAGE_PLURALS) and list it below; the
// completeness test then holds it to the English keys.
import type { PhraseBook } from "../phraseBook";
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

export const PHRASE_BOOK: PhraseBook = {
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
