// What an element is and what it is called: a UI Automation element as the
// page-style description a browser would report, the element kind that picks
// the click template, and the phrase of a click, a typing or a key press on it.
import type { NamingKind } from "../documents/schema";
import type { ElementInfo, PageTarget } from "../shell/schemas";
import { phrase, type Phrase } from "./assembly";
import { collapse, hasLetterOrDigit, isClassLike } from "./text";

// The members of an element that naming reads.
export type NamingElement = Pick<
  ElementInfo,
  | "controlType"
  | "name"
  | "automationId"
  | "helpText"
  | "ariaRole"
  | "className"
  | "frameworkId"
  | "isPassword"
  | "labeledBy"
  | "ancestors"
  | "filterHeader"
  | "documentClass"
>;

// A description may carry more members than PageTarget names (a stored
// step's target can say it was `approximate`); only these are read.
export type Description = PageTarget;

// Whether a stored step's target is a description (not an origin or null).
export const isDescription = (target: unknown): target is Description =>
  typeof target === "object" && target !== null && !Array.isArray(target);

const NAMED_CLICKABLE = new Set([
  "Button",
  "Hyperlink",
  "MenuItem",
  "ListItem",
  "TabItem",
  "TreeItem",
  "CheckBox",
  "RadioButton",
  "SplitButton",
]);
const CONTAINERS = new Set(["Group", "Text", "Image", "Custom", "Pane"]);
const LIST_LIKE = new Set(["ListItem", "DataItem", "TreeItem"]);

// Role and control-type words (lower case) → element kind.
const KIND_WORDS: Readonly<Record<string, NamingKind>> = {
  button: "button",
  splitbutton: "button",
  hyperlink: "link",
  link: "link",
  menuitem: "menuItem",
  tabitem: "tab",
  tab: "tab",
  listitem: "listItem",
  dataitem: "listItem",
  treeitem: "listItem",
  option: "listItem",
  checkbox: "checkbox",
  radiobutton: "radio",
  radio: "radio",
  combobox: "dropdown",
  edit: "field",
  textbox: "field",
  image: "picture",
  img: "picture",
  switch: "switch",
};

// The element's name, or "" when it says nothing: a class-like name, the
// element's own class name when that has an underscore, or any name of the
// "Light Dismiss" layer of a pop-up.
export function meaningful_name(element: Pick<NamingElement, "name" | "className" | "automationId">): string {
  const { name } = element;
  if (name === "") return name;
  if (isClassLike(name) || (name === element.className && name.includes("_"))) return "";
  if (element.automationId === "Light Dismiss") return "";
  return name;
}

// The element a description is made of: the element itself, or the named
// ancestor that a reader would say was clicked (a Text inside a Button).
type Effective = { controlType: string; name: string; fromAncestor: boolean };

function effectiveElement(element: NamingElement, name: string): Effective {
  const own: Effective = { controlType: element.controlType, name, fromAncestor: false };
  const ancestor = (a: { controlType: string; name: string }): Effective => ({ ...a, fromAncestor: true });
  const type = element.controlType;
  if (type === "Text" || (name === "" && CONTAINERS.has(type))) {
    for (const a of element.ancestors) {
      if (collapse(a.name) !== "") {
        if (NAMED_CLICKABLE.has(a.controlType)) return ancestor(a);
        break;
      }
      if (!CONTAINERS.has(a.controlType)) break;
    }
  }
  const nearest = element.ancestors[0];
  if (nearest && collapse(nearest.name) !== "") {
    if (type === "Button" && nearest.controlType === "ComboBox") return ancestor(nearest);
    if (LIST_LIKE.has(nearest.controlType) && element.frameworkId !== "Chrome" && ["Edit", "Text", "Image"].includes(type)) {
      return ancestor(nearest);
    }
  }
  return own;
}

const withoutEmpty = (target: Record<string, string>): PageTarget =>
  Object.fromEntries(Object.entries(target).filter(([key, value]) => key === "tagName" || value !== ""));

// The description together with the control type it was made from and
// whether that came from an ancestor.
export function describe(element: NamingElement): { target: PageTarget } & Effective {
  const effective = effectiveElement(element, meaningful_name(element));
  const n = collapse(effective.name);
  const r = collapse(element.labeledBy) || n;
  const role = collapse(element.ariaRole);
  let target: Record<string, string>;
  switch (effective.controlType) {
    case "Button":
    case "SplitButton":
      target = role === "switch" || role === "checkbox" ? { tagName: "DIV", role, labelText: r } : { tagName: "BUTTON", innerText: n };
      break;
    case "Hyperlink":
      target = { tagName: "A", innerText: n };
      break;
    case "Edit":
      target = {
        tagName: "INPUT",
        elementType: element.isPassword ? "password" : "text",
        labelText: r,
        placeholder: r === "" ? collapse(element.helpText) : "",
      };
      break;
    case "CheckBox":
      target = { tagName: "INPUT", elementType: "checkbox", labelText: r };
      break;
    case "RadioButton":
      target = { tagName: "INPUT", elementType: "radio", labelText: r };
      break;
    case "ComboBox":
      target = { tagName: "SELECT", labelText: r };
      break;
    case "Image":
      target = { tagName: "IMG", alt: n };
      break;
    default:
      target = { tagName: "DIV", innerText: n, role };
  }
  return { target: withoutEmpty(target), ...effective };
}

export const describe_element = (element: NamingElement): PageTarget => describe(element).target;

const upper = (text: string | undefined) => (text ?? "").toUpperCase();
const lower = (text: string | undefined) => (text ?? "").toLowerCase();
const wordKind = (word: string): NamingKind | undefined => (Object.hasOwn(KIND_WORDS, word) ? KIND_WORDS[word] : undefined);

export function element_kind(description: Description, hint?: string | null): NamingKind {
  const role = lower(description.role);
  if (role === "switch") return "switch";
  if (role === "checkbox") return "checkbox";
  switch (upper(description.tagName)) {
    case "BUTTON":
      return "button";
    case "A":
      return "link";
    case "INPUT": {
      const type = lower(description.elementType);
      if (type === "submit" || type === "button" || type === "reset") return "button";
      return type === "checkbox" || type === "radio" ? type : "field";
    }
    case "SELECT":
      return "dropdown";
    case "TEXTAREA":
      return "textArea";
    case "IMG":
      return "picture";
  }
  return wordKind(role) ?? wordKind(lower(hint ?? "")) ?? "other";
}

type LabelGroup = { members: (keyof PageTarget)[]; field?: true };

// The members that can name an element, most trusted first.
function labelGroups(d: Description): LabelGroup[] {
  const groups: LabelGroup[] = [];
  const type = lower(d.elementType);
  switch (upper(d.tagName)) {
    case "BUTTON":
    case "A":
      groups.push({ members: ["innerText"] });
      break;
    case "INPUT":
      if (type === "submit" || type === "button" || type === "reset") groups.push({ members: ["value"] });
      if (type === "checkbox" || type === "radio") groups.push({ members: ["labelText", "name"] });
      groups.push({ members: ["labelText", "placeholder", "name"], field: true });
      break;
    case "SELECT":
      groups.push({ members: ["labelText", "name"] });
      break;
    case "TEXTAREA":
      groups.push({ members: ["labelText", "placeholder", "name"] });
      break;
    case "IMG":
      groups.push({ members: ["alt"] });
      break;
  }
  const role = lower(d.role);
  if (role === "checkbox" || role === "switch") groups.push({ members: ["labelText", "name"] });
  groups.push({ members: ["innerText"] });
  return groups;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

// A field label without its trailing colon ("Email:" → "Email"), unless that
// would leave no letter or digit.
function withoutColon(label: string): string {
  const bare = label.replace(/\p{White_Space}*[:：]\p{White_Space}*$/u, "");
  return hasLetterOrDigit(bare) ? bare : label;
}

function inputPhrase(d: Description, value: string | null | undefined): Phrase | null {
  const has = value !== null && value !== undefined;
  if (upper(d.tagName) === "TD" && lower(d.role) === "gridcell" && text(d.labelText) !== "") {
    const cell = text(d.labelText);
    return has ? phrase("typeValueInCell", { value, cell }) : phrase("typeInCell", { cell });
  }
  const found = [d.labelText, d.ariaLabel, d.placeholder, d.name, d.innerText].map(text).find((t) => t !== "");
  const label = found === undefined ? undefined : withoutColon(found);
  const role = lower(d.role);
  if (label !== undefined) {
    if (upper(d.tagName) === "SELECT" || role === "combobox" || role === "listbox") {
      return has ? phrase("chooseValueIn", { value, field: label }) : phrase("chooseIn", { field: label });
    }
    return has ? phrase("typeValueInField", { value, field: label }) : phrase("typeInField", { field: label });
  }
  return has ? phrase("typeValue", { value }) : null;
}

function clickPhrase(d: Description, hint: string | null | undefined): Phrase | null {
  const ariaLabel = text(d.ariaLabel);
  if (ariaLabel !== "") {
    const kind = element_kind(d, hint);
    return phrase("click", { kind: kind === "field" ? "namedField" : kind, name: ariaLabel });
  }
  for (const group of labelGroups(d)) {
    const name = group.members.map((m) => text(d[m])).find((t) => t !== "");
    if (name !== undefined) return phrase("click", { kind: group.field ? "field" : element_kind(d, hint), name });
  }
  return null;
}

// The phrase of an action on an element: a click, a typing ("input", with the
// value typed, absent when it was withheld) or a key press.
export function phrase_for_element(
  action: "click" | "input" | "keypress",
  description: Description | null | undefined,
  value?: string | null,
  keys?: string | null,
  hint?: string | null,
): Phrase | null {
  if (action === "keypress" && keys) return phrase("press", { keys });
  if (action === "input" && !description && value !== null && value !== undefined) return phrase("typeValue", { value });
  if (!description) return null;
  if (action === "input") return inputPhrase(description, value);
  if (action === "click") return clickPhrase(description, hint);
  return null;
}
