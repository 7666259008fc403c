// The phrase book: one module per language, collected here. A language
// without a module is worded in English (its key caps and plural rules still
// follow its own code). To add a language, write books/<code>.ts with the
// same shape as en.ts (with the language's own plural categories, see
// LANGUAGE_PLURALS) and list it below; the completeness test then holds it
// to the English keys.
import type { PhraseBook } from "../phraseBook";
import de from "./de";
import en from "./en";
import ro from "./ro";
import ca from "./ca";
import ptPT from "./pt-PT";
import ptBR from "./pt-BR";
import it from "./it";
import es from "./es";
import fr from "./fr";
import nb from "./nb";
import da from "./da";
import sv from "./sv";
import nl from "./nl";

export const PHRASE_BOOK: PhraseBook = { en, de, nl, sv, da, nb, fr, es, it, "pt-BR": ptBR, "pt-PT": ptPT, ca, ro };
