// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { createLibraryBridge } from "../shell/bridge";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";
import { guideDocument, step } from "../wording/testRecords";
import type { SaveState } from "./editingStore";
import { GuideEditor } from "./GuideEditor";
import { libraryStorage } from "./storage";

const translation = new Translation(() => null);
const doc = guideDocument([step({ id: "a", sortKey: "a", actionText: "Open the app" })], { id: "g1", title: "On disk" });
const openLocks = { isOpen: () => true, lockOf: async () => null, onChange: () => () => undefined, unlockToEdit: async () => true };
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function showSaved(answers: Record<string, unknown | ((call: RecordedCall) => unknown)>) {
  const fake = fakeTransport({
    library_open_for_editing: { kind: "editing" },
    library_list_drafts: [],
    library_guide_fingerprint: "f0",
    library_load_guide: { guide: doc.guide, steps: doc.steps },
    ...answers,
  });
  const bridge = createLibraryBridge(fake.transport);
  const notify = vi.fn();
  const states: SaveState[] = [];
  render(
    <I18nextProvider i18n={translation.i18n}>
      <GuideEditor
        mode="saved"
        doc={doc}
        libraryId="lib"
        storage={libraryStorage(bridge, "lib", "g1", () => ({ excluded: [], quality: "high" }))}
        author="Tess"
        bridge={bridge}
        locks={openLocks}
        notify={notify}
        describe={(_failure, fallbackKey) => translation.i18n.t(fallbackKey ?? "")}
        confirm={async () => false}
        onBack={() => undefined}
        leave={(action) => action()}
        onOpenGuide={() => undefined}
        onSaveState={(state) => states.push(state)}
      />
    </I18nextProvider>,
  );
  const called = (command: string) => fake.calls.filter((call) => call.command === command);
  return { fake, notify, states, called };
}

const title = () => screen.getByRole<HTMLInputElement>("textbox", { name: "Guide title" });
const texts = (notify: ReturnType<typeof vi.fn>) => notify.mock.calls.map(([message]) => (message as { text: string }).text);

describe("the editing session of a saved guide", () => {
  it("keeps the edits of a lost lock on screen, read-only and retrying, until the draft is kept", async () => {
    let draftTries = 0;
    const { notify, states, called } = showSaved({
      library_save_guide: () => Promise.reject({ code: "lockLost", message: "Ann is editing this guide now" }),
      library_save_draft: () => (++draftTries < 3 ? Promise.reject({ code: "writeFailed", message: "gone" }) : null),
    });
    await settle();
    fireEvent.change(title(), { target: { value: "My edit" } });
    await wait(400);
    expect(called("library_save_draft")[0]!.args).toMatchObject({ libraryId: "lib", guideId: "g1", draft: { guide: { title: "My edit" } } });
    expect(texts(notify)).toEqual(["Your unsaved changes couldn't be kept as a draft."]);
    expect(screen.getByText("Couldn't save, retrying")).toBeTruthy();
    expect(states.at(-1)).toBe("error");
    expect(title().value).toBe("My edit");
    // Read-only meanwhile: typing changes nothing.
    fireEvent.change(title(), { target: { value: "More" } });
    expect(title().value).toBe("My edit");
    await wait(3_000);
    expect(called("library_save_draft")).toHaveLength(2);
    expect(texts(notify)).toHaveLength(1);
    await wait(3_000);
    expect(called("library_save_draft")).toHaveLength(3);
    await settle();
    expect(texts(notify).at(-1)).toBe("Your unsaved changes are kept as a draft on this guide.");
    expect(title().value).toBe("On disk");
    expect(states.at(-1)).toBe("saved");
    await wait(10_000);
    expect(called("library_save_draft")).toHaveLength(3);
  });

  it("a lock-lost event with an edit pending keeps it as a draft and shows the new holder read-only", async () => {
    const lock = { name: "Ann", pc: "PC-2", session: "s2", counter: 1, since: "2026-01-01T09:00:00.000Z" };
    let opened = 0;
    const { fake, notify, called } = showSaved({
      library_save_draft: null,
      library_open_for_editing: () => (++opened === 1 ? { kind: "editing" } : { kind: "readOnly", lock }),
    });
    await settle();
    fireEvent.change(title(), { target: { value: "Pending edit" } });
    fake.send("library:lock-lost", { libraryId: "lib", guideId: "g1", lock });
    await settle();
    expect(called("library_save_guide")).toEqual([]);
    expect(called("library_save_draft")[0]!.args).toMatchObject({ draft: { guide: { title: "Pending edit" } } });
    expect(texts(notify)).toEqual([
      "Ann took over editing this guide, so it's read-only here now.",
      "Your unsaved changes are kept as a draft on this guide.",
    ]);
    expect(screen.getByRole("button", { name: "Take over editing" })).toBeTruthy();
    await wait(1_000);
    expect(called("library_save_guide")).toEqual([]);
  });
});
