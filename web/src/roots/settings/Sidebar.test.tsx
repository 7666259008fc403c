// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../../i18n/translation";
import { MainRoot } from "../MainRoot";
import { createLibraryBridge, createPlatformBridge } from "../../shell/bridge";
import { WINDOWS_CAPABILITIES } from "../../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../../shell/fakeTransport";
import { recorderStatus } from "../settingsHarness";
import { Sidebar, viewCounts, type SidebarProps } from "../../settings/Sidebar";

afterEach(() => cleanup());
beforeEach(() => localStorage.clear());

const translation = new Translation(() => null);
const library = (id: string, name: string, isDefault = false) => ({ id, name, path: `/${id}`, isDefault, managed: false, synced: false, guideCount: 0 });
const guide = (id: string, more: Record<string, unknown> = {}) => ({
  id,
  title: id,
  updatedAt: "2026-01-01T00:00:00.000Z",
  stepCount: 1,
  tags: [],
  owner: null,
  reviewBy: null,
  thumbnailMediaId: null,
  openComments: 0,
  locked: null,
  ...more,
});

function showSidebar(props: Partial<SidebarProps> = {}) {
  const handlers = { onLibrary: vi.fn(), onView: vi.fn(), onRecord: vi.fn(), onSettings: vi.fn() };
  render(
    <I18nextProvider i18n={translation.i18n}>
      <Sidebar
        libraries={[library("a", "Team", true)]}
        libraryId="a"
        view={{ kind: "all" }}
        tags={[]}
        counts={{ guides: 3, review: 0, locked: 0 }}
        canRecord
        hint={null}
        controls={null}
        {...handlers}
        {...props}
      />
    </I18nextProvider>,
  );
  return handlers;
}

const nav = () => screen.getByRole("navigation", { name: "Main" });
const entries = () => within(nav()).getAllByRole("button").filter((b) => b.classList.contains("sidebar-entry"));

describe("the sidebar", () => {
  it("lists only All guides and Recently opened above the tags when none needs review or is locked", () => {
    showSidebar({ tags: [{ tag: "Finance", count: 2 }, { tag: "HR", count: 1 }] });
    expect(entries().map((entry) => [entry.textContent, entry.querySelector("svg")?.getAttribute("data-icon")])).toEqual([
      ["All guides3", "grid"],
      ["Recently opened", "clock"],
      ["Finance2", "tag"],
      ["HR1", "tag"],
      ["Bin", "trash"],
      ["Settings", "settings"],
    ]);
    expect(within(nav()).getByRole("list", { name: "Tags" })).toBeTruthy();
  });

  it("adds Needs review and Locked with their numbers, and no tag list without tags", () => {
    showSidebar({ counts: { guides: 5, review: 2, locked: 1 } });
    expect(entries().map((entry) => entry.textContent)).toEqual(["All guides5", "Recently opened", "Needs review2", "Locked1", "Bin", "Settings"]);
    expect(within(nav()).queryByRole("list", { name: "Tags" })).toBeNull();
  });

  it("counts the guides that need review and those that are locked", () => {
    const guides = [guide("g1", { reviewBy: "2020-01-01" }), guide("g2", { locked: { by: "Ann", at: "2026-01-01T00:00:00Z" } }), guide("g3")];
    expect(viewCounts(guides.map((g) => ({ ...g })) as never, new Date("2026-06-01T00:00:00Z"))).toEqual({ guides: 3, review: 1, locked: 1 });
  });

  it.each([
    [[library("a", "Team", true)], null],
    [[library("a", "Team", true), library("b", "Mine")], ["Team", "Mine"]],
  ])("shows the library chooser only for two or more libraries (%#)", (libraries, names) => {
    const { onLibrary } = showSidebar({ libraries });
    const chooser = within(nav()).queryByRole("combobox", { name: "Library" }) as HTMLSelectElement | null;
    if (names === null) return expect(chooser).toBeNull();
    expect([...chooser!.options].map((option) => option.textContent)).toEqual(names);
    expect(chooser!.value).toBe("a");
    fireEvent.change(chooser!, { target: { value: "b" } });
    expect(onLibrary).toHaveBeenCalledWith("b");
  });

  it("marks the current view, a tag by its name, and tells which view was chosen", () => {
    const { onView, onSettings } = showSidebar({ view: { kind: "tag", tag: "HR" }, tags: [{ tag: "Finance", count: 2 }, { tag: "HR", count: 1 }] });
    expect(entries().filter((entry) => entry.getAttribute("aria-current") === "page").map((entry) => entry.textContent)).toEqual(["HR1"]);
    fireEvent.click(screen.getByRole("button", { name: /^Finance/ }));
    fireEvent.click(screen.getByRole("button", { name: "Bin" }));
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(onView.mock.calls).toEqual([[{ kind: "tag", tag: "Finance" }], [{ kind: "trash" }]]);
    expect(onSettings).toHaveBeenCalledOnce();
  });

  it("carries the tour's targets", () => {
    showSidebar();
    const targets = [...nav().querySelectorAll("[data-tour]")].map((element) => element.getAttribute("data-tour"));
    expect(targets).toEqual(["record", "views", "bin", "settings"]);
    expect(screen.getByRole("button", { name: "New recording" }).getAttribute("data-tour")).toBe("record");
  });

  it("disables New recording while a recording cannot start, and shows the hint", () => {
    const { onRecord } = showSidebar({ canRecord: false, hint: "A recording is running" });
    const record = screen.getByRole("button", { name: "New recording" }) as HTMLButtonElement;
    expect(record.disabled).toBe(true);
    fireEvent.click(record);
    expect(onRecord).not.toHaveBeenCalled();
    expect(screen.getByText("A recording is running")).toBeTruthy();
  });
});

// ---- the recording controls, in the main root -------------------------------

function showMain(answers: Record<string, unknown>) {
  const fake = fakeTransport({
    library_list_libraries: [library("a", "Team", true)],
    library_list_guides: [],
    library_list_trash: [],
    library_fingerprint: "f0",
    // What the recording session connects with: without them it gives up
    // after a few tries and New recording stays off.
    recorder_get_state: recorderStatus("idle"),
    recorder_get_preferences: { displayName: "Ada", libraryFolder: "/guides" },
    recorder_get_recoveries: [],
    ...answers,
  });
  render(
    <I18nextProvider i18n={translation.i18n}>
      <MainRoot recorder={createPlatformBridge(fake.transport, WINDOWS_CAPABILITIES)} library={createLibraryBridge(fake.transport)} />
    </I18nextProvider>,
  );
  return fake;
}

const sidebarButton = (name: string) => within(nav()).queryByRole("button", { name }) as HTMLButtonElement | null;

describe("the sidebar's recording controls", { timeout: 20_000 }, () => {
  it("pause, resume and stop take the answered status; the controls go once the state leaves recording and paused", async () => {
    const fake = showMain({
      recorder_pause: recorderStatus("paused"),
      recorder_resume: recorderStatus("recording"),
      recorder_stop: recorderStatus("stopping"),
    });
    await screen.findByRole("navigation", { name: "Main" });
    expect(sidebarButton("New recording")!.disabled).toBe(false);
    expect(sidebarButton("Pause")).toBeNull();

    await act(async () => fake.send("recorder:state", recorderStatus("recording")));
    expect(sidebarButton("New recording")!.disabled).toBe(true);
    expect(within(nav()).getByText("A recording is running")).toBeTruthy();
    fireEvent.click(sidebarButton("Pause")!);
    await waitFor(() => expect(sidebarButton("Resume")).not.toBeNull());
    expect(sidebarButton("Resume")!.querySelector("svg")!.getAttribute("data-icon")).toBe("play");
    fireEvent.click(sidebarButton("Resume")!);
    await waitFor(() => expect(sidebarButton("Pause")!.querySelector("svg")!.getAttribute("data-icon")).toBe("pause"));

    fireEvent.click(sidebarButton("Stop")!);
    await waitFor(() => expect(sidebarButton("Stop")).toBeNull());
    expect(sidebarButton("Pause")).toBeNull();
    expect(within(nav()).getByText("A recording is running")).toBeTruthy(); // still stopping
    await act(async () => fake.send("recorder:state", recorderStatus("idle")));
    expect(sidebarButton("New recording")!.disabled).toBe(false);
    const controls = ["recorder_pause", "recorder_resume", "recorder_stop"];
    expect(fake.calls.map((call: RecordedCall) => call.command).filter((command) => controls.includes(command))).toEqual(controls);
  });

  it("ignores a failed pause", async () => {
    const fake = showMain({ recorder_pause: () => Promise.reject({ code: "notRecording", message: "" }) });
    await screen.findByRole("navigation", { name: "Main" });
    await act(async () => fake.send("recorder:state", recorderStatus("recording")));
    fireEvent.click(sidebarButton("Pause")!);
    await act(async () => undefined);
    expect(sidebarButton("Pause")).not.toBeNull();
  });
});
