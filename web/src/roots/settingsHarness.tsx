// Shows the main window's settings screen over the fake transport, for the
// settings sections' component tests: the real main root, stores and
// dialogs, with a policy, capabilities and the recorder's state to choose.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";

import { Translation } from "../i18n/translation";
import { PagePolicyContext } from "../settings/context";
import { createLibraryBridge, createPlatformBridge } from "../shell/bridge";
import { WINDOWS_CAPABILITIES, type Capabilities } from "../shell/capabilities";
import { fakeTransport, type RecordedCall } from "../shell/fakeTransport";
import { DEFAULT_POLICY, type PagePolicy } from "../shell/policy";
import { MainRoot } from "./MainRoot";

export type Answers = Record<string, unknown | ((call: RecordedCall) => unknown)>;

export const HARNESS_LIBRARIES = [
  { id: "lib-a", name: "My guides", path: "C:\\Users\\ann\\Guides", isDefault: true, managed: false, guideCount: 2 },
  { id: "lib-b", name: "Team", path: "\\\\server\\team\\Guides", isDefault: false, managed: false, guideCount: 1 },
  { id: "lib-c", name: "Company", path: "D:\\Company", isDefault: false, managed: true, guideCount: 5 },
];

export const recorderStatus = (state: string) => ({
  state,
  reason: null,
  sessionId: state === "idle" ? null : "s1",
  stepCount: 0,
  missedCount: 0,
  inputSource: "rawInput",
  keysRecorded: false,
  waitingForKeys: false,
});

type ShowOptions = {
  answers?: Answers;
  policy?: Partial<PagePolicy>;
  capabilities?: Partial<Capabilities>;
  translation?: Translation;
  // The section's entry text to open, after Settings.
  section?: string;
  // The recorder's state, as its "recorder:state" event tells the window.
  recorderState?: string;
};

const englishOnly = new Translation(() => null);

export async function showSettings(options: ShowOptions = {}) {
  const fake = fakeTransport({
    library_list_libraries: HARNESS_LIBRARIES,
    library_list_guides: [],
    library_list_trash: [],
    library_fingerprint: "f0",
    recorder_get_preferences: { displayName: "Ann Smith", libraryFolder: "C:\\Users\\ann\\Guides" },
    recorder_set_preferences: (call: RecordedCall) => (call.args as { preferences: unknown }).preferences,
    startup_task_state: "disabled",
    startup_task_set: (call: RecordedCall) => ((call.args as { enabled: boolean }).enabled ? "enabled" : "disabled"),
    export_default_folder: "C:\\Users\\ann\\Downloads",
    brands_list: [],
    brands_managed_ids: [],
    ...options.answers,
  });
  const recorder = createPlatformBridge(fake.transport, { ...WINDOWS_CAPABILITIES, ...options.capabilities });
  const library = createLibraryBridge(fake.transport);
  const translation = options.translation ?? englishOnly;
  render(
    <I18nextProvider i18n={translation.i18n}>
      <PagePolicyContext.Provider value={{ ...DEFAULT_POLICY, ...options.policy }}>
        <MainRoot recorder={recorder} library={library} />
      </PagePolicyContext.Provider>
    </I18nextProvider>,
  );
  fireEvent.click(await screen.findByRole("button", { name: "Settings" }));
  if (options.recorderState) {
    const status = recorderStatus(options.recorderState);
    await act(async () => fake.send("recorder:state", status));
  }
  if (options.section) fireEvent.click(await screen.findByRole("button", { name: options.section }));
  const called = (command: string) => fake.calls.filter((call) => call.command === command);
  return { fake, called };
}

// The control a setting row's label names.
export const control = (label: string) => screen.getByLabelText(label, { exact: true });
export const toastText = () => document.querySelector(".toast-text")?.textContent ?? null;
