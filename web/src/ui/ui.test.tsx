// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nextProvider } from "react-i18next";

import { Translation } from "../i18n/translation";
import { claimBottomRoom, menuOpened } from "./overlays";
import { Announcer, QUIET_MS, useAnnounce, useAnnounceInBackground, useWithdraw } from "./Announcer";
import { ConfirmHost, Confirmations } from "./ConfirmHost";
import { Icon, ICON_NAMES } from "./Icon";
import { LIMIT_HINT_MS, LimitHint, useLimitHint } from "./LimitNote";
import { menuItem, PopupMenu, useMenuButton } from "./Menu";
import { Modal } from "./Modal";
import { Toast, TOAST_MS, type ToastMessage } from "./Toast";
import { useMainWindowState, type MainWindow, type RaisedToast } from "./mainWindow";
import { useWindowFitsContent } from "./useWindowFitsContent";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("announcer", () => {
  function Speaker({ text }: { text: string }) {
    const announce = useAnnounce();
    return <button onClick={() => announce(text)}>say</button>;
  }
  const region = () => document.querySelector("[data-announcer]")!;

  it("empties the region and sets the text 50 ms later, so a repeat is read again", () => {
    render(
      <Announcer>
        <Speaker text="Saved." />
      </Announcer>,
    );
    fireEvent.click(screen.getByText("say"));
    act(() => void vi.advanceTimersByTime(50));
    expect(region().textContent).toBe("Saved.");
    fireEvent.click(screen.getByText("say"));
    expect(region().textContent).toBe("");
    act(() => void vi.advanceTimersByTime(49));
    expect(region().textContent).toBe("");
    act(() => void vi.advanceTimersByTime(1));
    expect(region().textContent).toBe("Saved.");
    expect(region().getAttribute("role")).toBe("status");
  });

  it("takes a passing message back only while it is still the last one", () => {
    function Worker() {
      const [announce, withdraw] = [useAnnounce(), useWithdraw()];
      return (
        <>
          <button onClick={() => announce("Working…")}>work</button>
          <button onClick={() => announce("Guide saved.")}>done</button>
          <button onClick={() => withdraw("Working…")}>stop</button>
        </>
      );
    }
    render(
      <Announcer>
        <Worker />
      </Announcer>,
    );
    for (const [clicks, heard] of [
      [["work", "stop"], ""],
      [["work", "done", "stop"], "Guide saved."],
    ] as const) {
      for (const name of clicks) fireEvent.click(screen.getByText(name));
      act(() => void vi.advanceTimersByTime(50));
      expect(region().textContent).toBe(heard);
    }
  });

  it("says background news only when nothing was said for a while", () => {
    function Saver() {
      const [announce, background] = [useAnnounce(), useAnnounceInBackground()];
      return (
        <>
          <button onClick={() => announce("Box 1 of 1.")}>mark</button>
          <button onClick={() => background("All changes saved")}>saved</button>
        </>
      );
    }
    render(
      <Announcer>
        <Saver />
      </Announcer>,
    );
    fireEvent.click(screen.getByText("saved"));
    act(() => void vi.advanceTimersByTime(50));
    expect(region().textContent).toBe("All changes saved");
    fireEvent.click(screen.getByText("mark"));
    act(() => void vi.advanceTimersByTime(QUIET_MS - 1));
    fireEvent.click(screen.getByText("saved"));
    act(() => void vi.advanceTimersByTime(50));
    expect(region().textContent).toBe("Box 1 of 1.");
    act(() => void vi.advanceTimersByTime(1));
    fireEvent.click(screen.getByText("saved"));
    act(() => void vi.advanceTimersByTime(50));
    expect(region().textContent).toBe("All changes saved");
  });

  it("does nothing outside an announcer", () => {
    render(<Speaker text="Nobody hears this." />);
    expect(() => fireEvent.click(screen.getByText("say"))).not.toThrow();
  });
});

// The main window's toast as a screen has it: the messages raised queue
// (mainWindow, toastQueue) and show in the toast, beside a search field.
function mainWindowToast() {
  const translation = new Translation(() => null);
  let main: MainWindow | null = null;
  function Screen() {
    main = useMainWindowState();
    return (
      <>
        <input aria-label="Search" />
        <Toast messages={main.toast} onClose={main.closeToast} onSeen={main.toastSeen} />
      </>
    );
  }
  render(
    <I18nextProvider i18n={translation.i18n}>
      <Screen />
    </I18nextProvider>,
  );
  const search = screen.getByLabelText("Search");
  act(() => search.focus());
  return {
    search,
    raise: (message: RaisedToast) => act(() => main!.raise(message)),
    texts: () => [...document.querySelectorAll(".toast-text")].map((text) => text.textContent),
    key: (key: string) => act(() => void fireEvent.keyDown(document.activeElement!, { key })),
    wait: (ms: number) => act(() => void vi.advanceTimersByTime(ms)),
  };
}

describe("the main window's toast", () => {
  it("is reached with F6 from anywhere and left with F6 again; Escape in it closes it and gives the focus back", () => {
    const { search, raise, texts, key } = mainWindowToast();
    key("F6");
    expect(document.activeElement).toBe(search);
    const run = vi.fn();
    raise({ kind: "error", text: "The guide couldn’t be moved.", action: { label: "Try again", run } });
    key("F6");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Try again" }));
    key("F6");
    expect(document.activeElement).toBe(search);
    // Escape elsewhere is not the toast's.
    key("Escape");
    expect(texts()).toEqual(["The guide couldn’t be moved."]);
    key("F6");
    key("Escape");
    expect(texts()).toEqual([]);
    expect(document.activeElement).toBe(search);
    expect(run).not.toHaveBeenCalled();
  });

  it("gathers a burst of errors into one toast that says how many and lists them, closed at once; the notice behind them shows next", () => {
    const { raise, texts, key } = mainWindowToast();
    const retry = vi.fn();
    raise({ kind: "error", text: "Error 1" });
    raise({ text: "Guide duplicated." });
    raise({ kind: "error", text: "Error 2", action: { label: "Try again", run: retry } });
    for (let n = 3; n <= 10; n++) raise({ kind: "error", text: `Error ${n}` });
    expect(document.querySelector(".toast-count")!.textContent).toBe("10 problems");
    expect(texts()).toEqual(Array.from({ length: 10 }, (_, i) => `Error ${i + 1}`));
    // An error's own action runs and closes that error alone.
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(retry).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".toast-count")!.textContent).toBe("9 problems");
    key("F6");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Dismiss all" }));
    key("Escape");
    expect(texts()).toEqual(["Guide duplicated."]);
    expect(document.querySelector(".toast-count")).toBeNull();
  });

  it("lets none stay for ever under the pointer: one that comes under a still pointer closes on time, one the pointer moved onto once it leaves", () => {
    const { raise, texts, wait } = mainWindowToast();
    raise({ text: "Step deleted." });
    const card = () => document.querySelector(".toast")!;
    // What the browser sends as a toast comes under a pointer that does not move.
    for (const event of ["pointerOver", "pointerEnter", "mouseOver", "mouseEnter"] as const) fireEvent[event](card());
    wait(TOAST_MS);
    expect(texts()).toEqual([]);

    raise({ text: "Guide duplicated." });
    fireEvent.pointerMove(card());
    wait(TOAST_MS * 3);
    expect(texts()).toEqual(["Guide duplicated."]);
    fireEvent.pointerLeave(card());
    wait(TOAST_MS);
    expect(texts()).toEqual([]);
  });
});

describe("toast", () => {
  const translation = new Translation(() => null);
  const shows = (message: ToastMessage | null) => (message ? [message] : []);
  function show(message: ToastMessage | null, onClose = vi.fn()) {
    render(
      <I18nextProvider i18n={translation.i18n}>
        <Toast messages={shows(message)} onClose={onClose} />
      </I18nextProvider>,
    );
    return onClose;
  }

  it("closes a plain message after 8 seconds, but not while the pointer is over it", () => {
    const onClose = show({ text: "Guide duplicated.", id: 1 });
    act(() => void vi.advanceTimersByTime(TOAST_MS - 1000));
    fireEvent.pointerMove(screen.getByText("Guide duplicated."));
    act(() => void vi.advanceTimersByTime(TOAST_MS * 2));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerLeave(screen.getByText("Guide duplicated."));
    act(() => void vi.advanceTimersByTime(TOAST_MS - 1));
    expect(onClose).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("keeps an error until it is dismissed", () => {
    const onClose = show({ kind: "error", text: "The export couldn’t be made.", id: 2 });
    act(() => void vi.advanceTimersByTime(TOAST_MS * 10));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("lets the next message close on time after one closed with the focus or the pointer in it", () => {
    const onClose = vi.fn();
    const view = (message: ToastMessage | null) => (
      <I18nextProvider i18n={translation.i18n}>
        <Toast messages={shows(message)} onClose={onClose} />
      </I18nextProvider>
    );
    const { rerender } = render(view({ text: "Step deleted.", action: { label: "Undo", run: vi.fn() }, id: 1 }));
    const undo = screen.getByRole("button", { name: "Undo" });
    fireEvent.pointerMove(undo);
    act(() => undo.focus());
    fireEvent.click(undo);
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(view(null));
    rerender(view({ text: "Version saved.", id: 2 }));
    act(() => void vi.advanceTimersByTime(TOAST_MS));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("runs an action and closes", () => {
    const run = vi.fn();
    const onClose = show({ text: "Moved to Archive.", action: { label: "Undo", run }, id: 3 });
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(run).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("keeps a strip of the window for itself while it shows, as tall as it is with the space round it", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => ({ height: 43.5 }) as DOMRect);
    const room = () => document.documentElement.style.getPropertyValue("--bottom-room");
    const view = (message: ToastMessage | null) => (
      <I18nextProvider i18n={translation.i18n}>
        <Toast messages={shows(message)} onClose={vi.fn()} />
      </I18nextProvider>
    );
    const { rerender, unmount } = render(view(null));
    expect(room()).toBe("");
    rerender(view({ text: "Guide duplicated.", id: 1 }));
    expect(room()).toBe("80px");
    // The next message takes over the strip; none leaves the window whole.
    rerender(view({ kind: "error", text: "The export couldn’t be made.", id: 2 }));
    expect(room()).toBe("80px");
    rerender(view(null));
    expect(room()).toBe("");
    rerender(view({ text: "Version saved.", id: 3 }));
    unmount();
    expect(room()).toBe("");
  });

  it("waits, unseen and not closing itself, while a menu is open until it first shows; once shown, it stays as a menu opens", () => {
    const onClose = vi.fn();
    const onSeen = vi.fn();
    const waiting = () => document.querySelector(".toast")!.hasAttribute("data-waiting");
    const menuClosed = menuOpened();
    render(
      <I18nextProvider i18n={translation.i18n}>
        <Toast messages={[{ text: "Guide duplicated.", id: 1 }]} onClose={onClose} onSeen={onSeen} />
      </I18nextProvider>,
    );
    act(() => void vi.advanceTimersByTime(TOAST_MS * 2));
    expect([waiting(), onSeen.mock.calls, onClose.mock.calls]).toEqual([true, [], []]);
    act(() => menuClosed());
    expect([waiting(), onSeen.mock.calls]).toEqual([false, [[1]]]);
    let nextMenuClosed = () => {};
    act(() => void (nextMenuClosed = menuOpened()));
    expect([waiting(), onSeen.mock.calls]).toEqual([false, [[1]]]);
    act(() => void vi.advanceTimersByTime(TOAST_MS));
    expect(onClose).toHaveBeenCalledWith(1);
    act(() => nextMenuClosed());
  });

  it("is not reached with F6 while a dialog is open, which keeps the keyboard", () => {
    render(
      <I18nextProvider i18n={translation.i18n}>
        <Modal title="Lock guide" onCancel={() => undefined}>
          <input aria-label="Password" />
        </Modal>
        <Toast messages={[{ kind: "error", text: "The export couldn’t be made.", id: 1 }]} onClose={() => undefined} />
      </I18nextProvider>,
    );
    const field = screen.getByLabelText("Password");
    fireEvent.keyDown(field, { key: "F6" });
    expect(document.activeElement).toBe(field);
  });

  it("gives the focus back to the dialog it was in when its close button closes it, so Escape still closes the dialog", () => {
    function Screen() {
      const [message, setMessage] = useState<ToastMessage | null>({ kind: "error", text: "The export couldn’t be made.", id: 1 });
      const [dialog, setDialog] = useState(true);
      return (
        <I18nextProvider i18n={translation.i18n}>
          {dialog && (
            <Modal title="Lock guide" onCancel={() => setDialog(false)}>
              <input aria-label="Password" />
            </Modal>
          )}
          <Toast messages={shows(message)} onClose={() => setMessage(null)} />
        </I18nextProvider>
      );
    }
    render(<Screen />);
    const field = screen.getByLabelText("Password");
    expect(document.activeElement).toBe(field);
    const close = screen.getByRole("button", { name: "Dismiss" });
    act(() => close.focus());
    fireEvent.click(close);
    expect(screen.queryByText("The export couldn’t be made.")).toBeNull();
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("limit hint", () => {
  function Title({ initial }: { initial: string }) {
    const [text, setText] = useState(initial);
    const hint = useLimitHint(5);
    return (
      <I18nextProvider i18n={new Translation(() => null).i18n}>
        <input
          aria-label="Title"
          maxLength={5}
          value={text}
          onKeyDown={hint.onKeyDown}
          onBlur={hint.hide}
          onChange={(event) => {
            hint.changed(event.target.value);
            setText(event.target.value);
          }}
        />
        <LimitHint shown={hint.shown} limit={5} title />
      </I18nextProvider>
    );
  }
  const note = () => screen.getByRole("status").textContent;
  const field = () => screen.getByRole("textbox", { name: "Title" }) as HTMLInputElement;

  it("shows while the user types at the limit and goes a while after the last key, or when the field is left", () => {
    render(<Title initial="abcde" />);
    // A full title opened says nothing.
    expect(note()).toBe("");
    field().focus();
    field().setSelectionRange(5, 5);
    fireEvent.keyDown(field(), { key: "f" });
    expect(note()).toBe("Enter a title of up to 5 characters.");
    act(() => void vi.advanceTimersByTime(LIMIT_HINT_MS - 1));
    fireEvent.keyDown(field(), { key: "g" });
    act(() => void vi.advanceTimersByTime(LIMIT_HINT_MS - 1));
    expect(note()).not.toBe("");
    act(() => void vi.advanceTimersByTime(1));
    expect(note()).toBe("");
    // Keys that type nothing, and a key over a selection, meet no limit.
    fireEvent.keyDown(field(), { key: "ArrowLeft" });
    fireEvent.keyDown(field(), { key: "s", ctrlKey: true });
    field().setSelectionRange(0, 2);
    fireEvent.keyDown(field(), { key: "x" });
    expect(note()).toBe("");
    fireEvent.change(field(), { target: { value: "abcd" } });
    expect(note()).toBe("");
    fireEvent.change(field(), { target: { value: "abcdx" } });
    expect(note()).toBe("Enter a title of up to 5 characters.");
    fireEvent.blur(field());
    expect(note()).toBe("");
  });
});

describe("icons", () => {
  it("has 61 line icons, hidden from screen readers unless labelled", () => {
    expect(ICON_NAMES).toHaveLength(61);
    const { container } = render(
      <>
        <Icon name="lock" />
        <Icon name="warning" label="Warning" size={24} />
      </>,
    );
    const [plain, labelled] = container.querySelectorAll("svg");
    expect(plain!.getAttribute("aria-hidden")).toBe("true");
    expect(plain!.getAttribute("width")).toBe("18");
    expect(plain!.getAttribute("stroke-width")).toBe("1.9");
    expect(screen.getByRole("img", { name: "Warning" }).getAttribute("width")).toBe("24");
    expect(labelled!.hasAttribute("aria-hidden")).toBe(false);
  });
});

describe("modal dialog", () => {
  function Opener({ fields, startAt }: { fields: boolean; startAt?: "first" }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>Open</button>
        {open && (
          <Modal title="Rename guide" description="Choose a new title." startAt={startAt} onCancel={() => setOpen(false)}>
            <button disabled>Disabled</button>
            <button onClick={() => setOpen(false)}>Cancel</button>
            {fields && <input aria-label="Title" />}
            <button>Rename</button>
          </Modal>
        )}
      </>
    );
  }
  const open = (fields: boolean, startAt?: "first") => {
    render(<Opener fields={fields} startAt={startAt} />);
    const opener = screen.getByRole("button", { name: "Open" });
    opener.focus();
    fireEvent.click(opener);
    return opener;
  };

  it("is named by its title and focuses the first field, else the first control", () => {
    open(true);
    const dialog = screen.getByRole("dialog", { name: "Rename guide" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(screen.getByRole("dialog", { description: "Choose a new title." })).toBe(dialog);
    expect(document.activeElement).toBe(screen.getByLabelText("Title"));
    cleanup();
    open(false);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Cancel" }));
    // A dialog whose fields come late starts where it reads.
    cleanup();
    open(true, "first");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Cancel" }));
  });

  it("cancels on Escape and gives the focus back", () => {
    const opener = open(true);
    fireEvent.keyDown(screen.getByLabelText("Title"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("keeps the strip at the window's bottom it opened over, whether toasts come or go", () => {
    const strip = (dialog: HTMLElement) => dialog.parentElement!.style.paddingBottom;
    claimBottomRoom("toast", 80);
    open(true);
    const dialog = screen.getByRole("dialog");
    const opened = strip(dialog);
    expect(opened).toMatch(/^calc\((1rem \+ 80px|80px \+ 1rem)\)$/);
    act(() => claimBottomRoom("toast", null));
    expect(strip(dialog)).toBe(opened);
    act(() => claimBottomRoom("toast", 176));
    expect(strip(dialog)).toBe(opened);
    act(() => claimBottomRoom("toast", null));
  });

  it("keeps Tab inside", () => {
    open(true);
    const [cancel, rename] = [screen.getByRole("button", { name: "Cancel" }), screen.getByRole("button", { name: "Rename" })];
    rename.focus();
    fireEvent.keyDown(rename, { key: "Tab" });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(rename);
    // From outside it (the body, after a pointer's click elsewhere) Tab comes back in.
    act(() => rename.blur());
    fireEvent.keyDown(document.body, { key: "Tab" });
    expect(document.activeElement).toBe(cancel);
  });

  it("makes the page behind the topmost dialog inert, save the toast and the announcements, until it closes", () => {
    const translation = new Translation(() => null);
    function Page() {
      const [dialogs, setDialogs] = useState(1);
      return (
        <I18nextProvider i18n={translation.i18n}>
          <nav>
            <button>New recording</button>
          </nav>
          {dialogs >= 1 && (
            <Modal title="Rename guide" onCancel={() => setDialogs(0)}>
              <button onClick={() => setDialogs(2)}>Rename</button>
            </Modal>
          )}
          {dialogs >= 2 && (
            <Modal title="Leave?" onCancel={() => setDialogs(1)}>
              <button>Stay</button>
            </Modal>
          )}
          <Toast messages={[{ text: "Saved.", id: 1 }]} onClose={() => undefined} />
          <div data-announcer="" />
        </I18nextProvider>
      );
    }
    const { container } = render(<Page />);
    const inert = () =>
      [...container.children].map((element) => `${element.getAttribute("role") ?? element.tagName.toLowerCase()}${element.hasAttribute("inert") ? " inert" : ""}`);
    const backdrop = (name: string) => screen.getByRole("dialog", { name }).parentElement!;
    expect(inert()).toEqual(["nav inert", "div", "status", "div"]);
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    expect([backdrop("Rename guide").hasAttribute("inert"), backdrop("Leave?").hasAttribute("inert")]).toEqual([true, false]);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Stay" }));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(backdrop("Rename guide").hasAttribute("inert")).toBe(false);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Rename" }));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(inert()).toEqual(["nav", "status", "div"]);
  });
});

describe("menu button", () => {
  // A menu of three entries, the second off; Rename opens a dialog.
  function Menu() {
    const menu = useMenuButton();
    const [renaming, setRenaming] = useState(false);
    return (
      <>
        <button {...menu.button}>Guide actions</button>
        <button>After</button>
        {menu.open && (
          <PopupMenu menu={menu} label="Guide actions">
            <button role="menuitem" className={menuItem} onClick={() => menu.choose(() => setRenaming(true))}>
              Rename…
            </button>
            <button role="menuitem" className={menuItem} disabled>
              Lock…
            </button>
            <button role="menuitem" className={menuItem} onClick={() => menu.choose(() => undefined)}>
              Properties
            </button>
          </PopupMenu>
        )}
        {renaming && (
          <Modal title="Rename guide" onCancel={() => setRenaming(false)}>
            <input aria-label="Title" />
          </Modal>
        )}
      </>
    );
  }
  const button = () => screen.getByRole("button", { name: "Guide actions" });
  const entry = (name: string) => screen.getByRole("menuitem", { name });
  const key = (name: string) => fireEvent.keyDown(document.activeElement!, { key: name });

  it("opens on its first or last entry, moves with the arrows, Home and End past entries that are off, and Escape gives the focus back", () => {
    render(<Menu />);
    button().focus();
    fireEvent.click(button());
    expect(button().getAttribute("aria-expanded")).toBe("true");
    expect(document.activeElement).toBe(entry("Rename…"));
    for (const [pressed, focused] of [
      ["ArrowDown", "Properties"],
      ["ArrowDown", "Rename…"],
      ["ArrowUp", "Properties"],
      ["Home", "Rename…"],
      ["End", "Properties"],
    ] as const) {
      key(pressed);
      expect(document.activeElement).toBe(entry(focused));
    }
    key("Escape");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button());
    key("ArrowUp");
    expect(document.activeElement).toBe(entry("Properties"));
    key("Tab");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("closes when the focus leaves, and a dialog opened from an entry gives the focus back to the button", () => {
    render(<Menu />);
    fireEvent.click(button());
    fireEvent.blur(entry("Rename…"), { relatedTarget: screen.getByRole("button", { name: "After" }) });
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(button());
    fireEvent.click(entry("Rename…"));
    expect(document.activeElement).toBe(screen.getByLabelText("Title"));
    fireEvent.keyDown(screen.getByLabelText("Title"), { key: "Escape" });
    expect(document.activeElement).toBe(button());
  });
});

describe("confirmation questions", () => {
  it("lists a question's lines under its text and answers the questions one at a time, in order", async () => {
    const confirmations = new Confirmations();
    render(
      <I18nextProvider i18n={new Translation(() => null).i18n}>
        <ConfirmHost confirmations={confirmations} />
      </I18nextProvider>,
    );
    const answers: boolean[] = [];
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = confirmations.ask({ title: "Use these settings?", body: "This file would change:", lines: ["• One", "• Two"], yes: "Use" }).then((yes) => void answers.push(yes));
      second = confirmations.ask({ title: "Delete for good?", body: "It can't be undone.", yes: "Delete" }).then((yes) => void answers.push(yes));
    });
    const dialog = screen.getByRole("dialog", { name: "Use these settings?" });
    expect([...dialog.querySelectorAll(".confirm-lines li")].map((line) => line.textContent)).toEqual(["• One", "• Two"]);
    fireEvent.click(screen.getByRole("button", { name: "Use" }));
    await act(() => first);
    expect(screen.getByRole("dialog", { name: "Delete for good?" }).querySelector(".confirm-lines")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(() => second);
    expect(answers).toEqual([true, false]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("a window that fits its content", () => {
  function Fitted({ resizeWindow }: { resizeWindow: (width: number, height: number) => Promise<void> }) {
    const content = useRef<HTMLDivElement>(null);
    useWindowFitsContent({ resizeWindow }, content);
    return <div ref={content} />;
  }
  const resizedTo = (width: number, height: number) =>
    act(() => {
      Object.assign(window, { innerWidth: width, innerHeight: height });
      window.dispatchEvent(new Event("resize"));
    });

  it("asks for the content's size, and again whenever the window comes to another size than the one asked for", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 369.5, 56));
    const resizeWindow = vi.fn(() => Promise.resolve());
    render(<Fitted resizeWindow={resizeWindow} />);
    expect(resizeWindow.mock.calls).toEqual([[370, 56]]);
    // The window system carried out an earlier ask last.
    resizedTo(397, 56);
    expect(resizeWindow.mock.calls).toEqual([[370, 56], [370, 56]]);
    resizedTo(370, 56);
    expect(resizeWindow).toHaveBeenCalledTimes(2);
  });
});
