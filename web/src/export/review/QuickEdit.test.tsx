// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { StepV1 } from "../../documents/schema";
import { BUILT_IN_BRAND } from "../../settings/brandProfile";
import { DEFAULT_POLICY } from "../../shell/policy";
import type { LibraryBridge, PlatformBridge } from "../../shell/bridge";
import { describeFailure } from "../../shell/errors";
import { guideDocument } from "../../wording/testRecords";
import { ExportDialog, type ExportServices } from "./ExportDialog";
import { click, english } from "./reviewFixtures";

// jsdom loads no pictures: this one is decoded as soon as it is given a source.
class DecodedImage {
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  naturalWidth = 8;
  naturalHeight = 6;
  set src(_url: string) {
    queueMicrotask(() => this.onload?.());
  }
  decode = () => Promise.resolve();
}

beforeEach(() => {
  vi.stubGlobal("Image", DecodedImage);
  // No canvas here: the card and the renderer draw nothing.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const refusal = { code: "lockLost", message: "Ben is editing this guide" };

function openDialog(saveStep: (libraryId: string, guideId: string, step: StepV1) => Promise<unknown>) {
  const notify = vi.fn<ExportServices["notify"]>();
  const library = {
    loadImage: () => Promise.resolve("data:image/png;base64,AAAA"),
    openForEditing: () => Promise.resolve({ kind: "editing" }),
    releaseLock: () => Promise.resolve(null),
    saveStep: vi.fn(saveStep),
  };
  const services: ExportServices = {
    platform: { readText: () => Promise.reject(new Error("no reader")), capabilities: { openExports: false } } as unknown as PlatformBridge,
    library: library as unknown as LibraryBridge,
    brands: () => [BUILT_IN_BRAND],
    policy: DEFAULT_POLICY,
    author: "Tess",
    notify,
    describe: (failure, fallback) =>
      describeFailure(failure, fallback ?? "library.actionFailed", (key, values) => (english.i18n.exists(key) ? english.i18n.t(key, values) : undefined)),
    confirm: () => Promise.resolve(false),
  };
  const doc = guideDocument([click(1), click(2)]);
  render(
    <I18nextProvider i18n={english.i18n}>
      <ExportDialog
        opening={{ format: "pdf", source: { kind: "guide", libraryId: "lib", guideId: "g", title: doc.guide.title }, doc }}
        services={services}
        onClose={() => undefined}
      />
    </I18nextProvider>,
  );
  return { notify, saveStep: library.saveStep };
}

// Opens step 1's quick edit and adds a box with the keys, as the card does.
async function addBox() {
  fireEvent.click(screen.getByTitle("Edit step 1"));
  const quick = screen.getByRole("dialog", { name: "Step 1" });
  const tools = within(quick).getByRole("toolbar", { name: "Screenshot tools" });
  expect(within(tools).queryByRole("button", { name: /Replace|Retake/ })).toBeNull();
  fireEvent.click(within(tools).getByRole("button", { name: "Box" }));
  const picture = await within(quick).findByRole("application", { name: "Screenshot" });
  await act(async () => void fireEvent.keyDown(picture, { key: "Enter" }));
  return { quick, picture };
}

describe("the quick edit", () => {
  it("stores a mark drawn with the editor's card with the step, and Ctrl+Z in it takes the mark back", async () => {
    const { saveStep } = openDialog(() => Promise.resolve(null));
    const { quick, picture } = await addBox();
    // Written in the background, a moment after the edit.
    await waitFor(() => expect(saveStep).toHaveBeenCalledTimes(1), { timeout: 10_000 });
    expect(saveStep.mock.calls[0]![2]).toMatchObject({ id: "s1", annotations: [{ type: "box" }] });
    expect(within(quick).getByRole("spinbutton", { name: "Width %" })).toBeTruthy();

    await act(async () => void fireEvent.keyDown(picture, { key: "z", ctrlKey: true }));
    await waitFor(() => expect(saveStep).toHaveBeenCalledTimes(2), { timeout: 10_000 });
    expect(saveStep.mock.calls[1]![2]).toMatchObject({ id: "s1", annotations: [] });
    // Escape with nothing selected closes the quick edit, not the dialog.
    fireEvent.keyDown(picture, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Step 1" })).toBeNull();
    expect(screen.getByRole("dialog", { name: /^Check before exporting as/ })).toBeTruthy();
  });

  it("says a refused save in the quick edit and in the dialog, with the page's text for its error, and keeps the mark for the export", async () => {
    const { notify } = openDialog(() => Promise.reject(refusal));
    const { quick } = await addBox();
    const said = english.translate("errors.lockLost" as never);
    await waitFor(() => expect(within(quick).getByRole("alert").textContent).toBe(said), { timeout: 10_000 });
    expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toEqual([said, said]);
    expect(notify).not.toHaveBeenCalled();
    expect(within(quick).getByRole("spinbutton", { name: "Width %" })).toBeTruthy();
  });
});
