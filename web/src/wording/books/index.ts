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

export const PHRASE_BOOK: PhraseBook = {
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
