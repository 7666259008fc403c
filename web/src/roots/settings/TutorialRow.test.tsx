// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { KEY_PREFIX } from "../../shell/storage";
import { showSettings, toastText } from "../settingsHarness";

const stored = (name: string) => localStorage.getItem(KEY_PREFIX + name);
const store = (name: string, value: string) => localStorage.setItem(KEY_PREFIX + name, value);
const row = () => screen.getByText("Tour of Pavix", { selector: ".setting-label" }).closest(".setting-row") as HTMLElement;
const tourSwitch = () => screen.getByRole("switch", { name: "Tour of Pavix" });
const place = () => document.querySelector(".main-window")?.getAttribute("data-place");
const widen = (width: number) =>
  act(() => {
    Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
    window.dispatchEvent(new Event("resize"));
  });

beforeEach(() => {
  localStorage.clear();
  // Every tour target is laid out with a size.
  const rectOf = (element: Element) => (element.hasAttribute("data-tour") ? new DOMRect(300, 120, 200, 40) : new DOMRect(0, 0, 0, 0));
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    return rectOf(this);
  });
  vi.spyOn(Element.prototype, "getClientRects").mockImplementation(function (this: Element) {
    return (this.hasAttribute("data-tour") ? [rectOf(this)] : []) as unknown as DOMRectList;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  Object.defineProperty(window, "innerWidth", { configurable: true, value: 1024 });
});

describe("the General section's Tutorial row", { timeout: 20_000 }, () => {
  it("continues a paused tour at its step in the library", async () => {
    store("tour", '{"status":"paused","step":"search"}');
    await showSettings();
    expect(within(row()).getByText("A short walk through the main window, one control at a time.")).toBeTruthy();
    expect(tourSwitch().getAttribute("aria-checked")).toBe("true");
    expect(within(row()).getByRole("button", { name: "Start again" })).toBeTruthy();
    fireEvent.click(within(row()).getByRole("button", { name: "Continue the tour (3 of 8)" }));
    expect(await screen.findByRole("dialog", { name: "Search" })).toBeTruthy();
    expect(place()).toBe("guides");
    expect(stored("tour")).toBe('{"status":"active","step":"search"}');
  });

  it("turns the tour off and on with its switch; on starts at the welcome card", async () => {
    store("tour", '{"status":"active","step":"bin"}');
    await showSettings();
    fireEvent.click(tourSwitch());
    expect(stored("tour")).toBe('{"status":"off","step":"bin"}');
    expect(tourSwitch().getAttribute("aria-checked")).toBe("false");
    expect(within(row()).queryByRole("button", { name: /Continue the tour/ })).toBeNull();
    fireEvent.click(tourSwitch());
    expect(await screen.findByRole("dialog", { name: "Welcome to Pavix, Ann" })).toBeTruthy();
    expect(stored("tour")).toBe('{"status":"active"}');
    expect(within(row()).getByRole("button", { name: "Continue the tour (1 of 8)" })).toBeTruthy();
  });

  it("in a narrow window says so with each control, and shows the card once the window is wide", async () => {
    await showSettings();
    widen(1000);
    const narrow = "Make the window wider to take the tour.";
    expect(within(row()).getByText(narrow)).toBeTruthy();
    fireEvent.click(within(row()).getByRole("button", { name: "Start again" }));
    expect(toastText()).toBe(narrow);
    act(() => screen.getByRole("button", { name: "Dismiss" }).click());
    fireEvent.click(within(row()).getByRole("button", { name: "Continue the tour (1 of 8)" }));
    expect(toastText()).toBe(narrow);
    act(() => screen.getByRole("button", { name: "Dismiss" }).click());
    fireEvent.click(tourSwitch());
    expect(toastText()).toBe(narrow);
    expect(stored("tour")).toBe('{"status":"off"}');
    fireEvent.click(tourSwitch());
    expect(screen.queryByRole("dialog")).toBeNull();
    widen(1024);
    expect(await screen.findByRole("dialog", { name: "Welcome to Pavix, Ann" })).toBeTruthy();
  });
});
