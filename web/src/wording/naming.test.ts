import { describe, expect, it } from "vitest";

import type { Naming } from "../documents/schema";
import type { PageTarget } from "../shell/schemas";
import { phrase, word_phrase } from "./assembly";
import { describe_element, element_kind, phrase_for_element } from "./element";
import { name_clicked_thing, naming_of_saved_step, is_taskbar_sentence, type ClickReport } from "./naming";
import { clean_click_name, clean_taskbar_name, window_label } from "./names";
import { TONES } from "./phraseBook";
import { element, step, window } from "./testRecords";

const naming = (name: string, kind: Naming["kind"], source: Naming["source"], needsReview = false): Naming => ({
  name,
  kind,
  source,
  needsReview,
});
const click = (report: Partial<ClickReport>) => name_clicked_thing({ element: null, window: window(), ...report });

describe("name_clicked_thing", () => {
  it.each<[string, Partial<ClickReport>, Naming]>([
    [
      "a title-bar button by its window",
      { window: window({ title: " Report -  Word " }), titleBarButton: "close", element: element({ name: "Close" }) },
      naming("Report - Word", "closeButton", "titleBar"),
    ],
    [
      "a Text inside a Button by the Button",
      { element: element({ controlType: "Text", name: "Save", ancestors: [{ controlType: "Button", name: "Save document" }] }) },
      naming("Save document", "button", "ancestor"),
    ],
    [
      "a Text in an unnamed Pane in a Button by the Button",
      {
        element: element({
          controlType: "Text",
          name: "Save",
          ancestors: [
            { controlType: "Pane", name: "" },
            { controlType: "Button", name: "Save document" },
          ],
        }),
      },
      naming("Save document", "button", "ancestor"),
    ],
    [
      "a Text in an unnamed Edit by itself",
      { element: element({ controlType: "Text", name: "x", ancestors: [{ controlType: "Edit", name: "" }] }) },
      naming("x", "other", "element"),
    ],
    [
      "a Button in a named ComboBox by the ComboBox",
      { element: element({ controlType: "Button", name: "Open", ancestors: [{ controlType: "ComboBox", name: "Country" }] }) },
      naming("Country", "dropdown", "ancestor"),
    ],
    [
      "an Edit in a named list item by the item, outside Chrome",
      { element: element({ controlType: "Edit", name: "", ancestors: [{ controlType: "ListItem", name: "Inbox" }] }) },
      naming("Inbox", "listItem", "ancestor"),
    ],
    ["a button without its shortcut hint", { element: element({ name: "Save (Ctrl+S)" }) }, naming("Save", "button", "element")],
    [
      "a taskbar button",
      { window: window({ exe: "Explorer.EXE", shell: true, title: "Taskbar" }), element: element({ name: "Mail - 2 running windows" }) },
      naming("Mail", "button", "taskbar"),
    ],
    [
      "a click on a Word document's body",
      { window: window({ exe: "WINWORD.EXE", title: "Report - Word" }), element: element({ controlType: "Document", name: "Page 1", className: "_WwG" }) },
      naming("", "document", "element"),
    ],
    [
      "a click in a part of a Word document",
      {
        window: window({ exe: "winword.exe", title: "Report - Word" }),
        element: element({ controlType: "Text", name: "Hello", documentClass: "_WwG", ancestors: [{ controlType: "Document", name: "Page" }] }),
      },
      naming("", "document", "element"),
    ],
    [
      "a loading element by its window",
      { window: window({ title: "Inbox - Outlook" }), element: element({ controlType: "Text", name: " Loading… " }) },
      naming("Inbox - Outlook", "other", "window", true),
    ],
    [
      "an element of a loader class by its window",
      { window: window({ title: "Inbox" }), element: element({ name: "Please wait", className: "page-loader" }) },
      naming("Inbox", "other", "window", true),
    ],
    ["the input panel", { window: window({ exe: "TextInputHost.exe" }), element: element({ name: "A" }) }, naming("", "inputPanel", "window", true)],
    [
      "a class-like name as nothing, so by the window",
      { window: window({ title: "Chrome_WidgetWin_1" }), element: element({ controlType: "Pane", name: "Chrome_WidgetWin_1" }) },
      naming("", "other", "window", true),
    ],
    [
      "a name on a Light Dismiss layer as nothing",
      { window: window({ title: "Start" }), element: element({ name: "Close", automationId: "Light Dismiss" }) },
      naming("Start", "other", "window", true),
    ],
    [
      "an owned window by its owner's title",
      { window: window({ title: "Save As", ownerTitle: "Report - Word" }), element: element({ controlType: "Window", name: "Save As" }) },
      naming("Report - Word", "other", "window", true),
    ],
    [
      "an Excel filter button by its column heading",
      { window: window({ exe: "excel.exe" }), filterButton: true, element: element({ name: "Filter", filterHeader: " Region " }) },
      naming("Region", "filterButton", "element"),
    ],
    [
      "a page element",
      { page: { tagName: "BUTTON", innerText: "Open…" }, element: element({ controlType: "Pane", name: "Page" }) },
      naming("Open", "button", "page"),
    ],
  ])("names %s", (_, report, expected) => {
    expect(click(report)).toEqual(expected);
  });
});

describe("describe_element and element_kind", () => {
  it.each<[string, Parameters<typeof element>[0], PageTarget]>([
    ["a password Edit", { controlType: "Edit", labeledBy: " Password: ", isPassword: true }, { tagName: "INPUT", elementType: "password", labelText: "Password:" }],
    ["an unlabelled Edit with help", { controlType: "Edit", helpText: "Search  mail" }, { tagName: "INPUT", elementType: "text", placeholder: "Search mail" }],
    ["a switch Button", { name: "Wi-Fi", ariaRole: "switch" }, { tagName: "DIV", role: "switch", labelText: "Wi-Fi" }],
    ["a Hyperlink", { controlType: "Hyperlink", name: "Help" }, { tagName: "A", innerText: "Help" }],
    ["an Image", { controlType: "Image", name: "Logo" }, { tagName: "IMG", alt: "Logo" }],
    ["a TabItem", { controlType: "TabItem", name: "Home" }, { tagName: "DIV", innerText: "Home" }],
  ])("describes %s", (_, fields, target) => {
    expect(describe_element(element(fields))).toEqual(target);
  });

  it.each<[PageTarget, string | null, string]>([
    [{ tagName: "INPUT", elementType: "submit" }, null, "button"],
    [{ tagName: "INPUT", elementType: "radio" }, null, "radio"],
    [{ tagName: "INPUT" }, null, "field"],
    [{ tagName: "DIV", role: "Switch" }, null, "switch"],
    [{ tagName: "DIV", role: "option" }, null, "listItem"],
    [{ tagName: "DIV" }, "TabItem", "tab"],
    [{ tagName: "DIV" }, "Calendar", "other"],
  ])("%j with hint %s is a %s", (target, hint, kind) => {
    expect(element_kind(target, hint)).toBe(kind);
  });
});

describe("phrase_for_element", () => {
  const type = (target: PageTarget | null, value: string | null = null) => {
    const p = phrase_for_element("input", target, value);
    return p && word_phrase(p, "en", "casual");
  };

  it.each<[PageTarget | null, string | null, string | null]>([
    [{ tagName: "INPUT", labelText: "Email:" }, "a@b.c", 'Type "a@b.c" in "Email" field'],
    [{ tagName: "INPUT", labelText: "Email ：" }, null, 'Type in "Email" field'],
    [{ tagName: "INPUT", labelText: ":" }, null, 'Type in ":" field'],
    [{ tagName: "SELECT", labelText: "Country" }, "Norway", 'Choose "Norway" in "Country"'],
    [{ tagName: "DIV", role: "combobox", ariaLabel: "Size" }, null, 'Choose in "Size"'],
    [{ tagName: "TD", role: "gridcell", labelText: "B2" }, "42", 'Type "42" in cell B2'],
    [{ tagName: "TD", role: "gridcell", labelText: "B2" }, null, "Type in cell B2"],
    [{ tagName: "INPUT" }, "hello", 'Type "hello"'],
    [{ tagName: "INPUT" }, null, null],
    [null, "hello", 'Type "hello"'],
    [null, null, null],
  ])("typing into %j the value %j", (target, value, sentence) => {
    expect(type(target, value)).toBe(sentence);
  });

  it.each<[PageTarget, ReturnType<typeof phrase> | null]>([
    [{ tagName: "INPUT", ariaLabel: "Email" }, phrase("click", { kind: "namedField", name: "Email" })],
    [{ tagName: "INPUT", elementType: "checkbox", name: "agree" }, phrase("click", { kind: "checkbox", name: "agree" })],
    [{ tagName: "INPUT", elementType: "checkbox", placeholder: "x" }, phrase("click", { kind: "field", name: "x" })],
    [{ tagName: "INPUT", elementType: "submit", value: "Send" }, phrase("click", { kind: "button", name: "Send" })],
    [{ tagName: "TEXTAREA", placeholder: "Notes" }, phrase("click", { kind: "textArea", name: "Notes" })],
    [{ tagName: "DIV", role: "checkbox", labelText: "Remember me" }, phrase("click", { kind: "checkbox", name: "Remember me" })],
    [{ tagName: "DIV", innerText: "" }, null],
  ])("clicking %j", (target, expected) => {
    expect(phrase_for_element("click", target)).toEqual(expected);
  });

  it("words a key press", () => {
    expect(phrase_for_element("keypress", null, null, "Ctrl + S")).toEqual(phrase("press", { keys: "Ctrl + S" }));
  });
});

describe("cleaning names", () => {
  it.each<[string, string]>([
    ["Save (Ctrl+S)", "Save"],
    ["Speichern (Strg+S)", "Speichern"],
    ["Enregistrer sous (Ctrl + Maj + S)", "Enregistrer sous"],
    ["Paste（Ctrl+Alt Gr+V）", "Paste"],
    ["Go (Page Up)", "Go (Page Up)"],
    ["(Ctrl+S)", "(Ctrl+S)"],
    ["Open…", "Open"],
    ["Open ...", "Open"],
    ["Print... (Ctrl+P)", "Print"],
    ["…", "…"],
  ])("clean_click_name(%j) = %j", (text, name) => {
    expect(clean_click_name(text)).toBe(name);
  });

  it.each<[string, string]>([
    ["Mail - 2 running windows", "Mail"],
    ["Mail - 1 Running Window", "Mail"],
    ["Inbox - Outlook pinned", "Outlook"],
    ["\u200BEdge\uFEFF", "Edge"],
    ["Report - ", "Report -"],
  ])("clean_taskbar_name(%j) = %j", (text, name) => {
    expect(clean_taskbar_name(text)).toBe(name);
  });

  it.each<[Parameters<typeof window>[0], string]>([
    [{ title: "  Report \n - Word " }, "Report - Word"],
    [{ title: "Chrome_WidgetWin_1" }, ""],
    [{ title: "Save As", ownerTitle: " " }, "Save As"],
  ])("window_label(%j) = %j", (fields, label) => {
    expect(window_label(window(fields))).toBe(label);
  });
});

describe("is_taskbar_sentence", () => {
  it("knows the taskbar sentence of every English tone, also with a line break in the name", () => {
    for (const tone of TONES) {
      const sentence = word_phrase(phrase("clickTaskbar", { name: "Mail\nand more" }), "en", tone);
      expect(is_taskbar_sentence(`  ${sentence} `), tone).toBe(true);
    }
  });

  it.each(['Click "Mail"', 'Click "" on the taskbar', 'Click "Mail" on the taskbar twice'])("refuses %j", (text) => {
    expect(is_taskbar_sentence(text)).toBe(false);
  });
});

describe("naming_of_saved_step", () => {
  const parts = (target: string, kind: string) => ({ verb: "click", target, kind });

  it.each<[string, Parameters<typeof step>[0], Naming]>([
    ["keeps a stored naming", { naming: naming("Save", "button", "element") }, naming("Save", "button", "element")],
    ["a taskbar step", { textParts: parts("Mail - 2 running windows", "taskbar") }, naming("Mail", "button", "taskbar")],
    [
      "a step whose sentence is a taskbar click",
      { textParts: parts("Inbox - Outlook pinned", "button"), actionText: 'Select "Outlook" on the taskbar' },
      naming("Outlook", "button", "taskbar"),
    ],
    ["a title-bar button", { textParts: parts("Report - Word", "maximiseButton") }, naming("Report - Word", "maximiseButton", "titleBar")],
    ["a filter button", { textParts: parts("Region", "filterButton") }, naming("Region", "filterButton", "element")],
    ["a document", { textParts: parts("Report", "document") }, naming("", "document", "element")],
    ["the input panel", { textParts: parts("", "inputPanel") }, naming("", "inputPanel", "window", true)],
    [
      "a window by its title",
      { textParts: parts("x", "window"), context: { app: null, windowTitle: " Report  - Word" } },
      naming("Report - Word", "other", "window", true),
    ],
    [
      "a class-like window by the target",
      { textParts: parts(" Untitled ", "window"), context: { app: null, windowTitle: "PopupHost" } },
      naming("Untitled", "other", "window", true),
    ],
    ["an element by its target", { textParts: parts("Save", "button"), target: { tagName: "BUTTON", innerText: "Save" } }, naming("Save", "button", "element")],
    ["a control type as the hint", { textParts: parts("Home", "tabitem"), target: { tagName: "DIV", innerText: "Home" } }, naming("Home", "tab", "element")],
    [
      "a target without a name by the window",
      { textParts: parts("", "pane"), target: { tagName: "DIV" }, context: { app: null, windowTitle: "Paint" } },
      naming("Paint", "other", "window", true),
    ],
  ])("%s", (_, fields, expected) => {
    expect(naming_of_saved_step(step(fields))).toEqual(expected);
  });
});
