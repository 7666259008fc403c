// The document words of every language that has its own; an exported
// document in any other language uses the English record.
import type { Language } from "../../i18n/languages";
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
import type { DocumentWordsRecord } from "./record";

export type { DocumentWordsRecord } from "./record";

export const DOCUMENT_WORDS: Partial<Record<Language, DocumentWordsRecord>> = { en, de, nl, sv, da, nb, fr, es, it, "pt-BR": ptBR, "pt-PT": ptPT, ca, ro };
