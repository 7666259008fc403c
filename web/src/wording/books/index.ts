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
import en from "./en";
import es from "./es";
import fr from "./fr";
import hr from "./hr";
import it from "./it";
import lt from "./lt";
import lv from "./lv";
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
import uk from "./uk";

export const PHRASE_BOOK: PhraseBook = {
  en,
  de,
  fr,
  es,
  it,
  "pt-BR": ptBR,
  nl,
  pl,
  ru,
  uk,
  sv,
  cs,
  da,
  "pt-PT": ptPT,
  ro,
  nb,
  sk,
  bg,
  hr,
  "sr-Latn": srLatn,
  "sr-Cyrl": srCyrl,
  ca,
  lt,
  sl,
  lv,
};
