// Key combinations in step sentences: the canonical key names, the names
// printed on keyboards of each language, and the well-known shortcuts that a
// sentence names ("Press "Ctrl + S" (Save)").
import type { ShortcutId } from "./phraseBook";

// Key name as recorded → canonical name.
const KEY_ALIASES: Readonly<Record<string, string>> = {
  Control: "Ctrl",
  Escape: "Esc",
  Del: "Delete",
  Ins: "Insert",
  Meta: "Win",
  Windows: "Win",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  PageUp: "Page Up",
  PageDown: "Page Down",
  PgUp: "Page Up",
  PgDn: "Page Down",
  CapsLock: "Caps Lock",
  PrintScreen: "Print Screen",
  PrtSc: "Print Screen",
  Return: "Enter",
};

const MODIFIERS = ["Ctrl", "Alt", "Shift", "Win"] as const;

// Canonical key name → the name printed on keyboards of a language. Other
// languages, and keys not listed for a language, keep the canonical name.
export const KEY_CAPS: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  de: {
    Ctrl: "Strg",
    AltGr: "Alt Gr",
    Shift: "Umschalt",
    Enter: "Eingabetaste",
    Backspace: "Rücktaste",
    Delete: "Entf",
    Insert: "Einfg",
    Home: "Pos1",
    End: "Ende",
    "Page Up": "Bild auf",
    "Page Down": "Bild ab",
    Space: "Leertaste",
    "Caps Lock": "Feststelltaste",
    "Print Screen": "Druck",
  },
  fr: {
    AltGr: "Alt Gr",
    Shift: "Maj",
    Enter: "Entrée",
    Esc: "Échap",
    Backspace: "Retour arrière",
    Delete: "Suppr",
    Insert: "Inser",
    Home: "Origine",
    End: "Fin",
    "Page Up": "Page précédente",
    "Page Down": "Page suivante",
    Space: "Espace",
    "Caps Lock": "Verr. maj",
    "Print Screen": "Impr. écran",
  },
  es: {
    AltGr: "Alt Gr",
    Shift: "Mayús",
    Enter: "Intro",
    Backspace: "Retroceso",
    Delete: "Supr",
    Home: "Inicio",
    End: "Fin",
    "Page Up": "Re Pág",
    "Page Down": "Av Pág",
    Space: "Barra espaciadora",
    "Caps Lock": "Bloq Mayús",
    "Print Screen": "Impr Pant",
  },
  it: {
    AltGr: "Alt Gr",
    Shift: "Maiusc",
    Enter: "Invio",
    Delete: "Canc",
    Insert: "Ins",
    End: "Fine",
    "Page Up": "Pag su",
    "Page Down": "Pag giù",
    Space: "Barra spaziatrice",
    "Caps Lock": "Bloc Maiusc",
    "Print Screen": "Stamp",
  },
  "pt-BR": { AltGr: "Alt Gr", Space: "Barra de espaço" },
  "pt-PT": { AltGr: "Alt Gr", Backspace: "Retrocesso", Space: "Barra de espaços" },
  nl: { AltGr: "Alt Gr", Space: "Spatiebalk" },
  pl: { AltGr: "Alt Gr", Space: "Spacja" },
  ru: { Space: "Пробел" },
  tr: { AltGr: "Alt Gr", Space: "Boşluk" },
  uk: { Space: "Пробіл" },
  sv: { AltGr: "Alt Gr", Shift: "Skift", Enter: "Retur", Backspace: "Backsteg", Space: "Blanksteg" },
  cs: { Space: "Mezerník" },
  id: { Space: "Spasi" },
  da: { AltGr: "Alt Gr", Shift: "Skift", Space: "Mellemrum" },
  ro: { Space: "Bară de spațiu" },
  hu: { Space: "Szóköz" },
  fi: { AltGr: "Alt Gr", Shift: "Vaihto", Backspace: "Askelpalautin", Space: "Välilyönti" },
  nb: { AltGr: "Alt Gr", Shift: "Skift", Space: "Mellomrom" },
  sk: { Space: "Medzerník" },
  hr: { Space: "Razmaknica" },
};

// Normalised combination → shortcut id, for every program; the table of the
// program (by lower-cased executable name) is consulted first.
const SHORTCUTS: Readonly<Record<string, ShortcutId>> = {
  "Ctrl + A": "selectAll",
  "Ctrl + C": "copy",
  "Ctrl + X": "cut",
  "Ctrl + V": "paste",
  "Ctrl + S": "save",
  "Ctrl + P": "print",
  "Ctrl + F": "find",
  "Ctrl + B": "bold",
  "Ctrl + I": "italic",
  "Ctrl + U": "underline",
  "Ctrl + N": "new",
  "Ctrl + W": "closeTab",
  "Alt + F4": "close",
  "Ctrl + Shift + Esc": "taskManager",
  "Win + D": "showDesktop",
  "Win + E": "fileExplorer",
  "Win + I": "settings",
  "Win + L": "lock",
  "Win + R": "run",
  "Win + V": "clipboardHistory",
  "Shift + Win + S": "snippingTool",
};
const PROGRAM_SHORTCUTS: Readonly<Record<string, Readonly<Record<string, ShortcutId>>>> = {
  "excel.exe": { "Ctrl + G": "goTo", "Ctrl + D": "fillDown" },
};

const own = <T>(table: Readonly<Record<string, T>>, key: string): T | undefined =>
  Object.hasOwn(table, key) ? table[key] : undefined;

const canonical = (name: string): string => own(KEY_ALIASES, name) ?? name;

// A key combination as a sentence shows it: each key name through the alias
// table and then to the language's key cap, every separator ("+" and the
// white space around it) kept as it was, letters as they were typed.
export function display_keys(keys: string, language: string): string {
  const caps = own(KEY_CAPS, language) ?? {};
  return keys
    .split(/(\s*\+\s*)/)
    .map((part, i) => (i % 2 === 1 ? part : (own(caps, canonical(part)) ?? canonical(part))))
    .join("");
}

// The shortcut a combination names in a program (its executable name), if
// any: the keys are normalised (aliases, single characters upper-cased,
// modifiers first in the order Ctrl, Alt, Shift, Win) and looked up.
export function shortcut_id(keys: string, app?: string | null): ShortcutId | null {
  const names = keys.split(/\s*\+\s*/).map((part) => {
    const name = canonical(part.trim());
    return [...name].length === 1 ? name.toUpperCase() : name;
  });
  const modifiers = MODIFIERS.filter((m) => names.includes(m));
  const others = names.filter((n) => !(MODIFIERS as readonly string[]).includes(n));
  const normalised = [...modifiers, ...others].join(" + ");
  const program = app ? own(PROGRAM_SHORTCUTS, app.toLowerCase()) : undefined;
  return (program && own(program, normalised)) ?? own(SHORTCUTS, normalised) ?? null;
}
