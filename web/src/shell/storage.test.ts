// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";

import { onSettingChanged } from "./keys";
import { joinSharedStorage, KEY_PREFIX, leaveSharedStorage, readSetting, writeSetting, type StorageLink } from "./storage";

afterEach(() => {
  leaveSharedStorage();
  localStorage.clear();
});

// The framework's side: the set the application keeps for the windows, and
// what each write sends.
function sharedLink(shared: Record<string, string> | null) {
  const sent: [string, string | null][] = [];
  let tell: ((key: string, value: string | null) => void) | null = null;
  const link: StorageLink = {
    join: async () => shared,
    set: async (key, value) => sent.push([key, value]),
    onChange: async (handler) => {
      tell = handler;
      return () => (tell = null);
    },
  };
  return { link, sent, tell: (key: string, value: string | null) => tell?.(key, value), listening: () => tell !== null };
}

describe("the windows' shared storage", () => {
  it("takes the set's items in place of the window's own and passes every write on", async () => {
    localStorage.setItem(`${KEY_PREFIX}theme`, "light");
    localStorage.setItem(`${KEY_PREFIX}recent`, "[]");
    localStorage.setItem("someone-else", "kept");
    const { link, sent } = sharedLink({ [`${KEY_PREFIX}theme`]: "dark", [`${KEY_PREFIX}language`]: "de" });
    await joinSharedStorage(link);
    expect(readSetting("theme")).toBe("dark");
    expect(readSetting("language")).toBe("de");
    expect(readSetting("recent")).toBeNull();
    expect(localStorage.getItem("someone-else")).toBe("kept");

    writeSetting("excluded-apps", '["notepad.exe"]');
    writeSetting("language", null);
    expect(sent).toEqual([
      [`${KEY_PREFIX}excluded-apps`, '["notepad.exe"]'],
      [`${KEY_PREFIX}language`, null],
    ]);
  });

  it("takes another window's write as that window's storage event", async () => {
    const { link, tell } = sharedLink({});
    await joinSharedStorage(link);
    const heard: string[] = [];
    const stop = onSettingChanged("excluded-apps", () => heard.push(readSetting("excluded-apps") ?? "none"));
    tell(`${KEY_PREFIX}excluded-apps`, '["calc.exe"]');
    tell(`${KEY_PREFIX}excluded-apps`, '["calc.exe"]'); // no change, no event
    tell(`${KEY_PREFIX}excluded-apps`, null);
    tell("not-ours", "x");
    stop();
    expect(heard).toEqual(['["calc.exe"]', "none"]);
    expect(localStorage.getItem("not-ours")).toBeNull();
  });

  it("keeps to the window's own storage where the windows share one anyway, or the join fails", async () => {
    localStorage.setItem(`${KEY_PREFIX}theme`, "light");
    const shared = sharedLink(null);
    await joinSharedStorage(shared.link);
    expect(shared.listening()).toBe(false);
    const failing = sharedLink({});
    await joinSharedStorage({ ...failing.link, join: () => Promise.reject(new Error("gone")) });
    writeSetting("theme", "dark");
    expect(readSetting("theme")).toBe("dark");
    expect([...shared.sent, ...failing.sent]).toEqual([]);
    expect(failing.listening()).toBe(false);
  });
});
