// Naming the clicked thing: from what the application reports about a click
// (element, window, page element, title-bar or filter button) to the label a
// step shows, the kind that picks its template, where the label came from and
// whether the user should check it. The same rules rebuild the naming of a
// saved step that has none.
import type { Naming, NamingKind, StepV1 } from "../documents/schema";
import type { PageTarget, RecordWindow } from "../shell/schemas";
import { PHRASE_BOOK } from "./books";
import { describe, isDescription, meaningful_name, phrase_for_element, type Description, type NamingElement } from "./element";
import { clean_click_name, clean_taskbar_name, window_label } from "./names";
import { TONES, type PhraseBook } from "./phraseBook";
import { improve_naming_from_screen, type ScreenHints } from "./screen";
import { collapse, escapeRegExp, isClassLike } from "./text";

export const DOCUMENT_NAMING: Naming = { name: "", kind: "document", source: "element", needsReview: false };
export const INPUT_PANEL_NAMING: Naming = { name: "", kind: "inputPanel", source: "window", needsReview: true };
export const window_naming = (name: string): Naming => ({ name, kind: "other", source: "window", needsReview: true });

export type TitleBarButton = "close" | "minimise" | "maximise" | "restore";
const TITLE_BAR_KINDS: Record<TitleBarButton, NamingKind> = {
  close: "closeButton",
  minimise: "minimiseButton",
  maximise: "maximiseButton",
  restore: "restoreButton",
};
const TITLE_BAR_NAMING_KINDS: readonly string[] = Object.values(TITLE_BAR_KINDS);

const WORD_PROGRAM = "winword.exe";
const WORD_DOCUMENT_CLASS = "_WwG";
const WORD_DOCUMENT_PARTS = new Set(["Custom", "Group", "Pane", "Text", "Document"]);
const INPUT_PANEL_PROGRAM = "textinputhost.exe";

export type NamingWindow = Pick<RecordWindow, "title" | "exe" | "ownerTitle" | "hostedExe" | "shell">;

const sameName = (a: string | null | undefined, b: string) => (a ?? "").toLowerCase() === b;

// "Loading", "Loading…", " loading... ": a placeholder, not a name.
const isLoadingText = (text: string | undefined) => /^[\p{White_Space}.…]*loading[\p{White_Space}.…]*$/iu.test(text ?? "");

function isLoading(element: NamingElement | null, page: Description | null): boolean {
  if (element) {
    if (isLoadingText(element.name) || element.controlType === "ProgressBar") return true;
    if (element.ariaRole.toLowerCase() === "progressbar") return true;
    if (/(?:^|[^\p{L}\p{N}])loader(?:[^\p{L}\p{N}]|$)/iu.test(element.className)) return true;
  }
  if (page) {
    if ((page.role ?? "").toLowerCase() === "progressbar") return true;
    if ([page.ariaLabel, page.innerText, page.name].some(isLoadingText)) return true;
  }
  return false;
}

// The body of a Word document: clicks there say "in the document".
export function is_word_document(element: NamingElement | null, exe: string | null | undefined): boolean {
  if (!element || !sameName(exe, WORD_PROGRAM)) return false;
  if (element.controlType === "Document" && element.className === WORD_DOCUMENT_CLASS) return true;
  return (
    element.documentClass === WORD_DOCUMENT_CLASS &&
    WORD_DOCUMENT_PARTS.has(element.controlType) &&
    element.ancestors.every((a) => WORD_DOCUMENT_PARTS.has(a.controlType))
  );
}

export type ClickReport = {
  element: NamingElement | null;
  window: NamingWindow;
  page?: PageTarget | null;
  titleBarButton?: TitleBarButton | null;
  filterButton?: boolean;
  screen?: ScreenHints | null;
};

// The naming of a click: the first rule that applies.
export function name_clicked_thing({ element, window, page = null, titleBarButton, filterButton, screen }: ClickReport): Naming {
  const byWindow = () => improve_naming_from_screen(window_naming(window_label(window)), screen);

  if (sameName(window.exe, INPUT_PANEL_PROGRAM) || sameName(window.hostedExe, INPUT_PANEL_PROGRAM)) return INPUT_PANEL_NAMING;

  const title = collapse(window.title);
  if (titleBarButton && title !== "") {
    return { name: title, kind: TITLE_BAR_KINDS[titleBarButton], source: "titleBar", needsReview: false };
  }

  if (filterButton && element?.filterHeader !== undefined) {
    const name = collapse(element.filterHeader) || collapse(element.name);
    if (name !== "") return { name, kind: "filterButton", source: "element", needsReview: false };
  }

  if (isLoading(element, page)) return byWindow();

  const onPage = page ? phrase_for_element("click", page) : null;
  if (onPage?.key === "click") {
    return { name: clean_click_name(onPage.parameters.name), kind: onPage.parameters.kind, source: "page", needsReview: false };
  }

  if (element) {
    const name = meaningful_name(element);
    if (window.shell && sameName(window.exe, "explorer.exe") && element.controlType === "Button" && name !== "") {
      return { name: clean_taskbar_name(name), kind: "button", source: "taskbar", needsReview: false };
    }
    if (is_word_document(element, window.exe)) return DOCUMENT_NAMING;
    if (element.controlType !== "Window") {
      const described = describe(element);
      const click = phrase_for_element("click", described.target, null, null, described.controlType);
      if (click?.key === "click") {
        return {
          name: clean_click_name(click.parameters.name),
          kind: click.parameters.kind,
          source: described.fromAncestor ? "ancestor" : "element",
          needsReview: false,
        };
      }
    }
  }
  return byWindow();
}

// A pattern per language and tone of its clickTaskbar template, with any
// text (line breaks included) for the name.
const taskbarPatterns = new WeakMap<PhraseBook, RegExp[]>();
function patternsOf(book: PhraseBook): RegExp[] {
  let patterns = taskbarPatterns.get(book);
  if (!patterns) {
    const templates = new Set(Object.values(book).flatMap((entry) => TONES.map((tone) => entry[tone].clickTaskbar)));
    patterns = [...templates].map((template) => {
      const [before, ...after] = template.split("{name}").map(escapeRegExp);
      return new RegExp(`^${before}[\\s\\S]+${after.join("[\\s\\S]+")}$`, "u");
    });
    taskbarPatterns.set(book, patterns);
  }
  return patterns;
}

// Whether a sentence is a click on a taskbar button in any language and tone.
export function is_taskbar_sentence(text: string, book: PhraseBook = PHRASE_BOOK): boolean {
  const trimmed = text.trim();
  return patternsOf(book).some((pattern) => pattern.test(trimmed));
}

// The naming of a saved step: the stored one, else one rebuilt from what the
// step keeps (its text parts, sentence, target and window).
export function naming_of_saved_step(step: StepV1): Naming {
  if (step.naming) return step.naming;
  const { kind, target } = step.textParts;
  const byWindow = () => {
    const title = collapse(step.context.windowTitle);
    return window_naming(title !== "" && !isClassLike(title) ? title : collapse(target));
  };

  if (kind === "taskbar" || is_taskbar_sentence(step.actionText)) {
    return { name: clean_taskbar_name(target), kind: "button", source: "taskbar", needsReview: false };
  }
  if (TITLE_BAR_NAMING_KINDS.includes(kind) && target.trim() !== "") {
    return { name: target, kind: kind as NamingKind, source: "titleBar", needsReview: false };
  }
  if (kind === "filterButton" && target.trim() !== "") {
    return { name: target, kind: "filterButton", source: "element", needsReview: false };
  }
  if (kind === "document") return DOCUMENT_NAMING;
  if (kind === "inputPanel") return INPUT_PANEL_NAMING;
  if (kind === "window") return byWindow();

  const click = isDescription(step.target) ? phrase_for_element("click", step.target, null, null, kind) : null;
  if (click?.key === "click") return { name: click.parameters.name, kind: click.parameters.kind, source: "element", needsReview: false };
  return byWindow();
}
