// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../../i18n/translation";
import { createLibraryBridge } from "../../shell/bridge";
import { fakeTransport } from "../../shell/fakeTransport";
import { LockDialogs, type ListAttempt, type LockedGuide, type UnlockAttempt } from "./lockDialogs";
import { LockDialogHost } from "./LockDialogHost";

afterEach(cleanup);

const translation = new Translation(() => null);
const guideA: LockedGuide = { libraryId: "lib", guideId: "a", title: "Alpha", locked: { by: "Bea", at: "" } };
const guideB: LockedGuide = { ...guideA, guideId: "b", title: "Beta" };
const guideC: LockedGuide = { ...guideA, guideId: "c", title: "Gamma" };

function show(answers: Record<string, unknown> = {}, hasRecovery = false) {
  const dialogs = new LockDialogs();
  const library = createLibraryBridge(fakeTransport(answers).transport);
  render(
    <I18nextProvider i18n={translation.i18n}>
      <button type="button">Opener</button>
      <LockDialogHost dialogs={dialogs} library={library} hasRecovery={hasRecovery} />
    </I18nextProvider>,
  );
  screen.getByRole("button", { name: "Opener" }).focus();
  return dialogs;
}

function ask<T>(open: () => Promise<T>): Promise<T> {
  let answer!: Promise<T>;
  act(() => {
    answer = open();
  });
  return answer;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("the unlock dialog", () => {
  it("takes a password, says why a try failed, and closes once unlocked", async () => {
    const dialogs = show();
    const tries: ReturnType<typeof deferred<UnlockAttempt>>[] = [];
    const attempt = vi.fn(() => {
      tries.push(deferred<UnlockAttempt>());
      return tries[tries.length - 1]!.promise;
    });
    const answer = ask(() => dialogs.unlock({ target: guideA, action: "Rename…", attempt }));

    expect(screen.getByRole("dialog", { name: "Password for “Alpha”" })).toBeTruthy();
    const field = screen.getByLabelText("Password") as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect(button("Rename…").disabled).toBe(true);
    type("Password", "guess");
    expect(button("Rename…").disabled).toBe(false);

    fireEvent.click(button("Rename…"));
    expect(button("Rename…").disabled).toBe(true);
    await act(async () => tries[0]!.resolve({ kind: "wrong" }));
    expect(screen.getByRole("alert").textContent).toBe("That isn’t the password.");
    expect(field.value).toBe("");
    expect(document.activeElement).toBe(field);

    type("Password", "guess again");
    fireEvent.click(button("Rename…"));
    await act(async () => tries[1]!.resolve({ kind: "wait", ms: 29_001 }));
    expect(screen.getByRole("alert").textContent).toBe("Too many wrong passwords. Try again in 30 seconds.");

    type("Password", "right");
    fireEvent.click(button("Rename…"));
    await act(async () => tries[2]!.resolve({ kind: "unlocked", recovery: false }));
    expect(await answer).toBe(true);
    expect(attempt.mock.calls.map((call) => (call as unknown[])[0])).toEqual(["guess", "guess again", "right"]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(button("Opener"));
  });

  it("shows an unexpected failure's text and closes with false on Escape", async () => {
    const dialogs = show();
    const attempt = vi.fn(() => Promise.reject({ code: "storageError", message: "disk gone" }));
    const answer = ask(() => dialogs.unlock({ target: guideA, action: "Unlock", attempt }));
    type("Password", "anything");
    fireEvent.click(button("Unlock"));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("That couldn’t be saved or read: disk gone"));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(await answer).toBe(false);
  });
});

describe("the password dialog", () => {
  it.each([
    [false, "A forgotten password can’t be recovered, but the guide can always be duplicated."],
    [true, "If the password is forgotten, your IT team can unlock it."],
  ])("with a recovery hash %s says %j", (hasRecovery, note) => {
    const dialogs = show({}, hasRecovery);
    void ask(() => dialogs.password({ title: "Lock “Alpha”", body: "Nobody can change it.", yes: "Lock" }));
    const dialog = screen.getByRole("dialog", { name: "Lock “Alpha”" });
    expect([...dialog.querySelectorAll("p")].map((p) => p.textContent)).toEqual([
      "Nobody can change it.",
      "This stops changes in Pavix. It doesn’t stop someone changing the guide’s files directly, outside Pavix.",
      note,
    ]);
  });

  it("checks the rules on confirm, clears the problem on typing and answers the password", async () => {
    const dialogs = show();
    const answer = ask(() => dialogs.password({ title: "New password for “Alpha”", body: null, yes: "Change password" }));
    type("Password", "12345");
    type("Type the password again", "12345");
    fireEvent.click(button("Change password"));
    expect(screen.getByRole("alert").textContent).toBe("Use at least 6 characters.");
    type("Password", "123456");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(button("Change password"));
    expect(screen.getByRole("alert").textContent).toBe("The two passwords aren’t the same.");
    type("Password", "x".repeat(201));
    fireEvent.click(button("Change password"));
    expect(screen.getByRole("alert").textContent).toBe("Use 200 characters at most.");
    type("Password", "abcde😀");
    type("Type the password again", "abcde😀");
    fireEvent.click(button("Change password"));
    expect(await answer).toBe("abcde😀");
  });

  it("answers none on Cancel", async () => {
    const dialogs = show();
    const answer = ask(() => dialogs.password({ title: "Lock", body: null, yes: "Lock" }));
    fireEvent.click(button("Cancel"));
    expect(await answer).toBeNull();
  });
});

describe("the count dialog", () => {
  it("is enabled only for the count in decimal", async () => {
    const dialogs = show();
    const answer = ask(() => dialogs.count({ title: "Move 12 guides to the Bin?", count: 12, yes: "Move to Bin" }));
    expect(screen.getByText("Type 12 to confirm.")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText("Number of guides"));
    for (const typed of ["", "1", "012", "12.0", "twelve", "13"]) {
      type("Number of guides", typed);
      expect(button("Move to Bin").disabled).toBe(true);
    }
    type("Number of guides", " 12 ");
    expect(button("Move to Bin").disabled).toBe(false);
    fireEvent.click(button("Move to Bin"));
    expect(await answer).toBe(true);
  });
});

describe("the list dialog", () => {
  it("reports each attempt and turns Leave them locked into Done", async () => {
    const dialogs = show();
    const answers: ListAttempt[] = [
      { kind: "wrong" },
      {
        kind: "done",
        done: [guideA, guideB],
        failed: [{ target: guideC, failure: { code: "storageError", message: "disk full" } }],
        left: [guideC],
      },
      { kind: "done", done: [guideC], failed: [], left: [] },
    ];
    const attempt = vi.fn(async () => answers.shift()!);
    const closed = ask(() =>
      dialogs.list({ targets: [guideA, guideB, guideC], body: "These guides are locked.", attempt }),
    );

    expect(screen.getByRole("dialog", { name: "3 locked guides" })).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Enter password" })).toHaveLength(2);
    fireEvent.click(screen.getAllByRole("button", { name: "Enter password" })[0]!);
    const field = screen.getByLabelText("Password for “Beta”");
    expect(document.activeElement).toBe(field);

    type("Password for “Beta”", "guess");
    fireEvent.click(button("Unlock"));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("That isn’t the password."));

    type("Password for “Beta”", "right");
    fireEvent.click(button("Unlock"));
    await waitFor(() => expect(screen.getByRole("dialog", { name: "1 locked guide" })).toBeTruthy());
    expect([...screen.getByRole("status").querySelectorAll("p")].map((p) => p.textContent)).toEqual([
      "2 guides done.",
      "“Gamma” couldn't be done: That couldn’t be saved or read: disk full",
    ]);
    expect(screen.getByLabelText("Password for “Gamma”")).toBeTruthy();
    expect(button("Leave them locked")).toBeTruthy();

    type("Password for “Gamma”", "right");
    fireEvent.click(button("Unlock"));
    await waitFor(() => expect(screen.getByText("All of them are done.")).toBeTruthy());
    expect(screen.getByRole("status").textContent).toBe("1 guide done.");
    expect(attempt.mock.calls.map((call) => [(call as unknown[])[0], (call as unknown[])[1]])).toEqual([
      [guideB, "guess"],
      [guideB, "right"],
      [guideC, "right"],
    ]);
    fireEvent.click(button("Done"));
    await closed;
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("the properties dialog", () => {
  it("shows the failure text in place of the rows", async () => {
    const dialogs = show({
      library_load_guide: () => Promise.reject({ code: "guideNotFound", message: "The guide was not found." }),
      library_guide_meta: { lock: null, history: null },
    });
    const closed = ask(() => dialogs.properties({ libraryId: "lib", guideId: "g1" }));
    expect(screen.getByRole("dialog", { name: "Properties" })).toBeTruthy();
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("That guide isn’t in the library any more."));
    expect(screen.queryByRole("term")).toBeNull();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await closed;
  });

  it("names the guide in its title once loaded", async () => {
    const dialogs = show({
      library_load_guide: { guide: { id: "g1", title: "Alpha", createdAt: "", updatedAt: "", formatVersion: 1 }, steps: [] },
      library_guide_meta: { lock: null, history: null },
      library_list_versions: [],
      library_guide_stats: { pictures: 0, bytes: 0 },
      library_list_libraries: [],
    });
    void ask(() => dialogs.properties({ libraryId: "lib", guideId: "g1" }));
    expect(await screen.findByRole("dialog", { name: "Properties of “Alpha”" })).toBeTruthy();
    expect(screen.getByText("Saves are counted from Pavix 1.0. Each time someone edits the guide and closes it counts as one.")).toBeTruthy();
  });
});

describe("the host", () => {
  it("shows requests one at a time and answers waiting ones as cancelled when it goes", async () => {
    const dialogs = show();
    const first = ask(() => dialogs.count({ title: "First", count: 1, yes: "OK" }));
    const second = ask(() => dialogs.password({ title: "Second", body: null, yes: "Lock" }));
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "First" })).toBeTruthy();
    fireEvent.click(button("Cancel"));
    expect(await first).toBe(false);
    expect(screen.getByRole("dialog", { name: "Second" })).toBeTruthy();
    cleanup();
    expect(await second).toBeNull();
  });
});
