// The phrase book: one module per language, collected here in the order of
// the language list. A language without a module is worded in English (its
// key caps and plural rules still follow its own code). To add a language,
// write books/<code>.ts with the same shape as en.ts (with the language's own
// plural categories, see LANGUAGE_PLURALS) and list it below; the
// completeness test then holds it to the English keys.
import type { PhraseBook } from "../phraseBook";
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
