// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import de from "../../locales/de.json";
import { Translation } from "../../i18n/translation";
import { KEY_PREFIX } from "../../shell/storage";
import { control, showSettings, toastText } from "../settingsHarness";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.documentElement.removeAttribute("lang");
});
beforeEach(() => localStorage.clear());

const nav = () => screen.getByRole("navigation", { name: "Settings sections" });
const entries = () => within(nav()).getAllByRole("listitem").map((item) => within(item).getByRole("button"));
const button = (name: string) => screen.getByRole("button", { name });
const switchOf = (label: string) => screen.getByRole("switch", { name: label });
const rowOf = (label: string) => screen.getByText(label, { selector: ".setting-label" }).closest(".setting-row") as HTMLElement;

describe("the settings screen", { timeout: 20_000 }, () => {
  it("lists the sections in order with their icons, marks the current one and goes back to all guides", async () => {
    await showSettings();
    expect(entries().map((entry) => [entry.textContent, entry.querySelector("svg")?.getAttribute("data-icon")])).toEqual([
      ["General", "gear"],
      ["Libraries", "folder"],
      ["Recording", "record"],
      ["Keyboard shortcuts", "keyboard"],
      ["Privacy", "shield"],
      ["Export", "download"],
      ["Brands", "droplet"],
      ["Appearance", "contrast"],
      ["About", "info"],
    ]);
    expect(entries().filter((entry) => entry.getAttribute("aria-current") === "page").map((e) => e.textContent)).toEqual(["General"]);
    fireEvent.click(button("Privacy"));
    expect(button("Privacy").getAttribute("aria-current")).toBe("page");
    expect(button("General").hasAttribute("aria-current")).toBe(false);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Privacy");

    fireEvent.click(button("Guides"));
    expect(document.querySelector(".main-window")?.getAttribute("data-place")).toBe("guides");
  });

  it("lists Libraries and Keyboard shortcuts only with their capabilities", async () => {
    await showSettings({ capabilities: { libraryFolders: false, hotkeys: false } });
    expect(entries().map((entry) => entry.textContent)).toEqual(["General", "Recording", "Privacy", "Export", "Brands", "Appearance", "About"]);
  });
});

describe("the rules every section shares", { timeout: 20_000 }, () => {
  it("keeps the recording's settings shut while a recording runs, and the rest usable", async () => {
    await showSettings({ recorderState: "paused" });
    await waitFor(() => expect(control("Your name")).toHaveProperty("disabled", true));
    expect(button("Import settings…")).toHaveProperty("disabled", true);
    expect(button("Restore…")).toHaveProperty("disabled", true);
    for (const usable of [control("Language"), switchOf("“Made with Pavix” line"), switchOf("Start with Windows"), button("Export settings…"), button("Back up all…")])
      expect(usable).toHaveProperty("disabled", false);
  });

  it("disables what a policy sets and marks its row managed", async () => {
    await showSettings({ policy: { language: "de" } });
    expect(control("Language")).toHaveProperty("disabled", true);
    const badge = within(rowOf("Language")).getByRole("img", { name: "Set by your organisation" });
    expect(badge.getAttribute("title")).toBe("Set by your organisation");
    expect(within(rowOf("“Made with Pavix” line")).queryByRole("img")).toBeNull();
  });

  it("removes import and shuts restore when the policy manages anything, with both notes", async () => {
    await showSettings({ policy: { blurTerms: ["Falcon"] } });
    expect(screen.queryByRole("button", { name: "Import settings…" })).toBeNull();
    expect(button("Export settings…")).toHaveProperty("disabled", false);
    expect(button("Restore…")).toHaveProperty("disabled", true);
    screen.getByText("Your organisation manages these settings, so importing is switched off.");
    screen.getByText("Your organisation manages these settings, so restoring is switched off.");
  });
});

describe("the General section", { timeout: 20_000 }, () => {
  it("saves the name trimmed when the field is left, and sends nothing for an unchanged name", async () => {
    const { called } = await showSettings();
    const name = control("Your name") as HTMLInputElement;
    await waitFor(() => expect(name.value).toBe("Ann Smith"));
    expect(name.maxLength).toBe(120);
    fireEvent.blur(name);
    fireEvent.change(name, { target: { value: "  Ann Smith " } });
    fireEvent.blur(name);
    expect(called("recorder_set_preferences")).toHaveLength(0);

    fireEvent.change(name, { target: { value: "  Ann Jones  " } });
    fireEvent.blur(name);
    await waitFor(() => expect(called("recorder_set_preferences")).toHaveLength(1));
    expect(called("recorder_set_preferences")[0]?.args).toEqual({
      preferences: { displayName: "Ann Jones", libraryFolder: "C:\\Users\\ann\\Guides" },
    });
    await waitFor(() => expect((control("Your name") as HTMLInputElement).value).toBe("Ann Jones"));
  });

  it.each([
    [{ code: "recordingActive", message: "busy" }, "Save or discard the current recording before changing these settings."],
    [{ code: "diskFull", message: "no room" }, "Settings could not be saved. Check the folder exists and that you can save files in it."],
  ])("shows a refused name as the error table's text or its own (%o)", async (refusal, text) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await showSettings({ answers: { recorder_set_preferences: () => Promise.reject(refusal) } });
    const name = control("Your name") as HTMLInputElement;
    await waitFor(() => expect(name.value).toBe("Ann Smith"));
    fireEvent.change(name, { target: { value: "Bob" } });
    fireEvent.blur(name);
    await waitFor(() => expect(toastText()).toBe(text));
  });

  it("names the first supported system language, and a policy language locks the choice", async () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["xx-YY", "fr-CA", "de"]);
    await showSettings();
    const select = control("Language") as HTMLSelectElement;
    expect(select.value).toBe("");
    expect(select.options[0]?.textContent).toBe("Same as the system (Français)");
    expect(select.options).toHaveLength(39);
    expect(select.options[2]?.getAttribute("lang")).toBe("de");
    cleanup();

    localStorage.setItem(`${KEY_PREFIX}language`, "it");
    await showSettings({ policy: { language: "ja" } });
    expect((control("Language") as HTMLSelectElement).value).toBe("ja");
  });

  it("switches the interface at once and says translations may not be perfect outside English", async () => {
    const translation = new Translation((code) => (code === "de" ? Promise.resolve(de) : null));
    await showSettings({ translation });
    screen.getByText("The language of Pavix’ screens and of new recordings.");
    await act(async () => {
      fireEvent.change(control("Language"), { target: { value: "de" } });
    });
    await waitFor(() => expect(document.documentElement.lang).toBe("de"));
    expect(localStorage.getItem(`${KEY_PREFIX}language`)).toBe("de");
    const help = rowOf(de.settings.general.language).querySelector(".setting-help")?.textContent;
    expect(help).toBe(`${de.settings.general.languageHelp} ${de.settings.general.translated}`);

    await act(async () => {
      fireEvent.change(control(de.settings.general.language), { target: { value: "" } });
    });
    await waitFor(() => expect(document.documentElement.lang).toBe("en"));
    expect(localStorage.getItem(`${KEY_PREFIX}language`)).toBeNull();
  });

  it("stores “made with” at once", async () => {
    await showSettings();
    expect(switchOf("“Made with Pavix” line").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(switchOf("“Made with Pavix” line"));
    expect(localStorage.getItem(`${KEY_PREFIX}made-with`)).toBe("false");
    expect(switchOf("“Made with Pavix” line").getAttribute("aria-checked")).toBe("false");
  });

  it("shows a policy's start with Windows off and shut even when the system entry is on", async () => {
    await showSettings({ policy: { autoStart: false }, answers: { startup_task_state: "enabled" } });
    const toggle = switchOf("Start with Windows");
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    expect(toggle).toHaveProperty("disabled", true);
    within(rowOf("Start with Windows")).getByRole("img", { name: "Set by your organisation" });
  });

  it("flips start with Windows back with an error toast when switching fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { called } = await showSettings({ answers: { startup_task_set: () => Promise.reject({ code: "odd", message: "no" }) } });
    const toggle = switchOf("Start with Windows");
    await waitFor(() => expect(called("startup_task_state")).toHaveLength(1));
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    await waitFor(() => expect(toggle.getAttribute("aria-checked")).toBe("false"));
    expect(called("startup_task_set")[0]?.args).toEqual({ enabled: true });
    expect(toastText()).toBe("Something went wrong");
  });
});
