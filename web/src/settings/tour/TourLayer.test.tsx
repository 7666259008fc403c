// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../../i18n/translation";
import { ActionMenu } from "../../library/ActionMenu";
import { KEY_PREFIX } from "../../shell/storage";
import { TourLayer } from "./TourLayer";
import { useTour } from "./useTour";

const english = new Translation(() => null);

// Where each target is drawn in a 1024 x 768 window.
const RECTS: Record<string, [number, number, number, number]> = {
  record: [16, 70, 184, 46],
  views: [0, 140, 216, 220],
  bin: [8, 660, 200, 38],
  settings: [8, 700, 200, 38],
  search: [240, 80, 320, 36],
  import: [600, 80, 90, 36],
  guides: [240, 140, 760, 400],
  export: [420, 160, 32, 32],
};

// `absent`: the targets the empty list stands in for; `at`: where the user
// starts; `stays`: leaving that place is refused (an editor's Stay).
type Options = { guides?: boolean; absent?: string; exportOpens?: boolean; reduced?: boolean; name?: string; at?: string; stays?: boolean };

function Window({ guides = true, absent = "guides", exportOpens = true, reduced = false, name = "Ana Lima", at = "guides", stays = false }: Options) {
  const [place, setPlace] = useState(at);
  const tour = useTour({
    place,
    showGuides: async () => {
      if (stays) return false;
      setPlace("guides");
      return true;
    },
  });
  return (
    <I18nextProvider i18n={english.i18n}>
      <div data-testid="window" data-place={place}>
        <nav>
          <button type="button" data-tour="record">New recording</button>
          <ul data-tour="views" />
          <button type="button" data-tour="bin" onClick={() => setPlace("library:trash")}>Bin</button>
          <button type="button" data-tour="settings" onClick={() => setPlace("settings:general")}>Settings</button>
          <button type="button" onClick={() => setPlace("guides")}>All guides</button>
        </nav>
        {place === "guides" && (
          <main>
            <input type="search" aria-label="Search guides" data-tour="search" />
            <button type="button" data-tour="import">Import</button>
            {!guides && <p data-tour-absent={absent}>No guides yet</p>}
            {guides && (
              <ul data-tour="guides">
                <li>
                  {exportOpens ? (
                    <ActionMenu tour="export" label="Export Expenses" entries={() => [{ label: "PDF…", run: () => undefined }]} />
                  ) : (
                    <button type="button" data-tour="export" aria-expanded="false">Export Expenses</button>
                  )}
                </li>
              </ul>
            )}
            <p>Outside</p>
          </main>
        )}
        <TourLayer tour={tour} name={name} reducedMotion={() => reduced} />
      </div>
    </I18nextProvider>
  );
}

const stored = (name: string) => localStorage.getItem(KEY_PREFIX + name);
const store = (name: string, value: string) => localStorage.setItem(KEY_PREFIX + name, value);
const show = (options: Options = {}) => render(<Window {...options} />);
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const card = () => screen.queryByRole("dialog");
const cardTitle = () => card()?.querySelector("h2")?.textContent ?? null;
const button = (name: string) => screen.getByRole("button", { name });
const place = () => screen.getByTestId("window").getAttribute("data-place");
const pill = () => document.querySelector(".tour-pill");
const spotlight = () => screen.queryByTestId("tour-spotlight") as HTMLElement | null;
const click = (name: string) => act(() => fireEvent.click(button(name)));
const resize = (width: number) =>
  act(() => {
    Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
    window.dispatchEvent(new Event("resize"));
  });

beforeEach(() => {
  vi.useFakeTimers();
  Object.defineProperty(window, "innerWidth", { configurable: true, value: 1024 });
  Object.defineProperty(window, "innerHeight", { configurable: true, value: 768 });
  const rectOf = (element: Element) => {
    const found = RECTS[element.getAttribute("data-tour") ?? ""];
    return found ? new DOMRect(...found) : new DOMRect(0, 0, 0, 0);
  };
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    return rectOf(this);
  });
  vi.spyOn(Element.prototype, "getClientRects").mockImplementation(function (this: Element) {
    const rect = rectOf(this);
    return (rect.width > 0 ? [rect] : []) as unknown as DOMRectList;
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("the guided tour's cards", () => {
  it("greets by the first name, focuses the primary button and walks to the first step's spotlight", async () => {
    store("tour", '{"status":"active"}');
    show();
    expect(cardTitle()).toBe("Welcome to Pavix, Ana");
    expect(document.activeElement).toBe(button("Start the tour"));
    expect(spotlight()).toBeNull();
    expect(screen.getByTestId("tour-cover")).toBeTruthy();
    click("Start the tour");
    await wait(20);
    expect(cardTitle()).toBe("Record a task");
    expect(card()?.textContent).toContain("Step 1 of 8");
    expect(card()?.querySelector(".tour-progress > span")?.getAttribute("style")).toContain("width: 12.5%");
    expect(spotlight()?.style.cssText).toBe("left: 10px; top: 64px; width: 196px; height: 58px;");
    expect(card()?.getAttribute("data-side")).toBe("below");
  });

  it("greets without a name when there is none", () => {
    store("tour", '{"status":"active"}');
    show({ name: "  " });
    expect(cardTitle()).toBe("Welcome to Pavix");
  });

  it("shows nothing in a 1,000 px window, and the card where the tour stands once it is 1,024 px wide", async () => {
    store("tour", '{"status":"active","step":"search"}');
    Object.defineProperty(window, "innerWidth", { configurable: true, value: 1000 });
    show();
    await wait(3000);
    expect([card(), pill(), spotlight()]).toEqual([null, null, null]);
    resize(1024);
    await wait(20);
    expect(cardTitle()).toBe("Search");
  });

  it("pauses when Settings is opened from the settings step, and resumes there from the Tour button", async () => {
    store("tour", '{"status":"active","step":"settings"}');
    show();
    await wait(20);
    expect(cardTitle()).toBe("Settings");
    click("Settings");
    expect(card()).toBeNull();
    expect(place()).toBe("settings:general");
    expect(stored("tour")).toBe('{"status":"paused","step":"settings"}');
    expect(pill()?.textContent).toBe("Tour8 of 8");
    await act(() => fireEvent.click(screen.getByRole("button", { name: "Tour 8 of 8" })));
    await wait(20);
    expect(place()).toBe("guides");
    expect(cardTitle()).toBe("Settings");
    expect(pill()).toBeNull();
  });

  it("stays paused with its button where the user was kept (Stay), and shows no card unasked later", async () => {
    store("tour", '{"status":"paused","step":"search"}');
    show({ at: "editor", stays: true });
    await act(() => fireEvent.click(screen.getByRole("button", { name: "Tour 3 of 8" })));
    await wait(20);
    expect([place(), card()]).toEqual(["editor", null]);
    expect(pill()?.textContent).toBe("Tour3 of 8");
    expect(stored("tour")).toBe('{"status":"paused","step":"search"}');
    click("All guides");
    await wait(3000);
    expect(card()).toBeNull();
    expect(pill()?.textContent).toBe("Tour3 of 8");
  });

  it("moves from the export step to the import step once the export menu has opened and closed", async () => {
    store("tour", '{"status":"active","step":"export"}');
    show();
    await wait(20);
    expect(card()?.textContent).toContain("Try it: open the menu.");
    click("Export Expenses");
    expect(card()).toBeNull();
    expect(screen.getByRole("menu")).toBeTruthy();
    await wait(5000);
    expect(card()).toBeNull();
    await act(() => fireEvent.mouseDown(screen.getByText("Outside")));
    expect(screen.queryByRole("menu")).toBeNull();
    await wait(200);
    await wait(20);
    expect(cardTitle()).toBe("Import");
  });

  it("moves on from the export step 800 ms after a click that opens no menu", async () => {
    store("tour", '{"status":"active","step":"export"}');
    show({ exportOpens: false });
    await wait(20);
    click("Export Expenses");
    await wait(600);
    expect(card()).toBeNull();
    await wait(200);
    await wait(20);
    expect(cardTitle()).toBe("Import");
  });

  it("shows a step card without its target centred after 2.5 s; other cards give up after 300 ms", async () => {
    store("tour", '{"status":"active","step":"export"}');
    show({ guides: false });
    await wait(2400);
    expect(card()).toBeNull();
    await wait(100);
    expect(cardTitle()).toBe("Share a guide");
    expect(card()?.getAttribute("data-side")).toBe("centre");
    expect(card()?.style.width).toBe("360px");
    expect(card()?.textContent).not.toContain("Try it");
    expect(screen.queryByTestId("tour-arrow")).toBeNull();
    click("End tour");
    await wait(200);
    expect(card()).toBeNull();
    await wait(100);
    expect(cardTitle()).toBe("End the tour?");
  });

  it("shows the guide list's and the card menu's cards centred at once over an empty library, which says they will not come", async () => {
    store("tour", '{"status":"active","step":"record"}');
    show({ guides: false, absent: "guides export" });
    await wait(20);
    click("Next");
    await wait(20);
    expect(cardTitle()).toBe("Your guides");
    expect(card()?.getAttribute("data-side")).toBe("centre");
    expect(spotlight()).toBeNull();
    click("Next");
    await wait(20);
    expect(cardTitle()).toBe("Search");
    expect(spotlight()).not.toBeNull();
    click("Next");
    await wait(20);
    expect(cardTitle()).toBe("Share a guide");
    expect(card()?.getAttribute("data-side")).toBe("centre");
    expect(spotlight()).toBeNull();
  });

  it("leaves the arrows to the search field while typing, and takes Escape on its cards", async () => {
    store("tour", '{"status":"active","step":"search"}');
    show();
    await wait(20);
    const search = screen.getByRole("searchbox");
    act(() => search.focus());
    fireEvent.keyDown(search, { key: "ArrowRight" });
    fireEvent.keyDown(search, { key: "Escape" });
    expect(cardTitle()).toBe("Search");
    act(() => button("Next").focus());
    await act(() => fireEvent.keyDown(document.activeElement!, { key: "ArrowRight" }));
    await wait(20);
    expect(cardTitle()).toBe("Share a guide");
    await act(() => fireEvent.keyDown(document.body, { key: "ArrowLeft" }));
    await wait(20);
    expect(cardTitle()).toBe("Search");
    click("End tour");
    await wait(20);
    expect(cardTitle()).toBe("End the tour?");
    await act(() => fireEvent.keyDown(document.body, { key: "Escape" }));
    await wait(20);
    expect(cardTitle()).toBe("Search");
    await act(() => fireEvent.keyDown(document.body, { key: "Escape" }));
    expect(card()).toBeNull();
    expect(stored("tour")).toBe('{"status":"paused","step":"search"}');
    expect(pill()).not.toBeNull();
  });

  it.each([
    ["Not now", async () => click("Not now")],
    [
      "End tour",
      async () => {
        click("Start the tour");
        await wait(20);
        click("End tour");
        await wait(20);
        await act(() => fireEvent.click(card()!.querySelector(".tour-buttons button")!));
      },
    ],
  ])("“%s” ends with a card pointing at Settings, which “Got it” closes", async (_, ending) => {
    store("tour", '{"status":"active"}');
    show();
    await ending();
    await wait(20);
    expect(cardTitle()).toBe("Turn it back on any time");
    expect(spotlight()?.style.cssText).toBe("left: 2px; top: 694px; width: 212px; height: 50px;");
    expect(stored("tour")).toContain('"status":"off"');
    click("Got it");
    expect([card(), spotlight(), pill()]).toEqual([null, null, null]);
  });

  it("keeps a paused tour paused after a reload, with the Tour button, until it is hidden", async () => {
    store("tour", '{"status":"active","step":"bin"}');
    const first = show();
    await wait(20);
    await act(() => fireEvent.keyDown(document.body, { key: "Escape" }));
    first.unmount();
    show();
    await wait(3000);
    expect(card()).toBeNull();
    expect(screen.getByRole("button", { name: "Tour 7 of 8" })).toBeTruthy();
    click("Hide the Tour button for now");
    expect(pill()).toBeNull();
    expect(stored("tour-pill-hidden")).toBe("1");
  });

  it("finishes without confetti when the system asks for reduced motion", async () => {
    store("tour", '{"status":"active","step":"settings"}');
    show({ reduced: true });
    await wait(20);
    click("Finish");
    expect(cardTitle()).toBe("You’re all set");
    await wait(20);
    expect(document.querySelector("canvas")).toBeNull();
    expect(stored("tour")).toBe('{"status":"finished"}');
  });

  it("finishes with 160 pieces of confetti on a canvas that goes after 3,200 ms", async () => {
    const drawn: number[] = [];
    const fake = { setTransform: () => undefined, clearRect: () => drawn.push(0), save: () => undefined, restore: () => undefined,
      translate: () => undefined, rotate: () => undefined, fillStyle: "", fillRect: () => (drawn[drawn.length - 1]! += 1) };
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(fake as unknown as CanvasRenderingContext2D);
    store("tour", '{"status":"active","step":"settings"}');
    show();
    await wait(20);
    click("Finish");
    const canvas = document.querySelector("canvas.tour-confetti") as HTMLCanvasElement;
    expect(canvas.getAttribute("data-pieces")).toBe("160");
    expect([canvas.width, canvas.height]).toEqual([1024, 768]);
    await wait(1900);
    expect(drawn.length).toBeGreaterThan(100);
    expect(new Set(drawn)).toEqual(new Set([160]));
    expect(canvas.style.opacity).toBe("1");
    await wait(700);
    expect(Number(canvas.style.opacity)).toBeLessThan(1);
    await wait(590);
    expect(document.querySelector("canvas")).not.toBeNull();
    await wait(20);
    expect(document.querySelector("canvas")).toBeNull();
    click("Got it");
    expect(card()).toBeNull();
  });
});
