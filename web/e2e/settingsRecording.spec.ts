// The Recording, Keyboard shortcuts and About sections in Chromium against
// the real back end.
import type { Page, Request } from "@playwright/test";

import { expect, test } from "./backend";
import { callFromNode } from "./calls";
import { openLibrary } from "./library";

async function openSection(page: Page, section: string): Promise<void> {
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByRole("navigation", { name: "Settings sections" }).getByRole("button", { name: section, exact: true }).click();
}

const row = (page: Page, label: string) => page.locator(".setting-row").filter({ has: page.locator(".setting-label", { hasText: label }) });
const stored = (page: Page, name: string) => page.evaluate((key) => localStorage.getItem(key), `zuvrak-pavix-${name}`);

// The arguments of every call of `command` the page makes from now on.
function watch(page: Page, command: string): unknown[] {
  const seen: unknown[] = [];
  page.on("request", (request: Request) => {
    if (request.url() === `http://ipc.localhost/${command}`) seen.push(JSON.parse(request.postData() ?? "{}"));
  });
  return seen;
}

test.describe("the Recording section", () => {
  test("stores the screenshot choice, the output wait and an excluded app, and lists the monitors", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings recording" });
    const captureModes = watch(page, "recorder_set_capture_mode");
    await openSection(page, "Recording");
    await expect(page.getByText("Changes apply from your next recording.")).toBeVisible();
    await expect(row(page, "Monitors").getByRole("option").first()).toHaveText("All monitors");
    await expect(row(page, "Monitors").getByRole("option").nth(1)).toHaveText(/^Screen 1, main/);

    await row(page, "Each screenshot shows").getByRole("radio", { name: "The whole monitor" }).click();
    // The recording session also hands the stored mode over when it connects:
    // only the choice made here asks for the monitor.
    await expect.poll(() => captureModes.filter((args) => (args as { mode: string }).mode === "monitor")).toEqual([{ mode: "monitor" }]);
    expect(await stored(page, "capture-mode")).toBe("monitor");

    const wait = row(page, "Wait for command output").getByRole("spinbutton");
    await wait.fill("2.2");
    await wait.blur();
    await expect(wait).toHaveValue("2");
    expect(await stored(page, "output-settle-ms")).toBe("2000");

    const app = page.getByRole("textbox", { name: "App to exclude, for example keepass.exe" });
    await app.fill("notepad");
    await page.getByRole("button", { name: "Add app" }).click();
    await expect(page.getByRole("button", { name: "Stop excluding notepad.exe" })).toBeVisible();
    await expect(app).toHaveValue("");
    await app.fill("my app");
    await page.getByRole("button", { name: "Add app" }).click();
    await expect(page.locator(".toast-text")).toHaveText("Type the app's program name, for example keepass.exe.");
    await expect(row(page, "Hide the recording bar from screenshots").getByRole("switch")).toBeVisible();
    await expect(page.getByText("Work with Pavix for Chrome and Edge")).toHaveCount(0);

    await page.reload();
    await openSection(page, "Recording");
    await expect(page.getByRole("button", { name: "Stop excluding notepad.exe" })).toBeVisible();
    await expect(row(page, "Wait for command output").getByRole("spinbutton")).toHaveValue("2");
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

test.describe("the Recording section during a recording", () => {
  test("takes every row out of use, and no app kept out is let back in", async ({ bridgeBrowser, backend }) => {
    const call = async (command: string, args: unknown = {}) => {
      const answer = await callFromNode(backend, command, args);
      expect(answer.status, `${command}: ${answer.body}`).toBe(200);
      return JSON.parse(answer.body) as { state: string };
    };
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings while recording" });
    await openSection(page, "Recording");
    const app = page.getByRole("textbox", { name: "App to exclude, for example keepass.exe" });
    for (const name of ["keepass", "notepad"]) {
      await app.fill(name);
      await page.getByRole("button", { name: "Add app" }).click();
    }
    const removers = page.getByRole("button", { name: /^Stop excluding / });
    await expect(removers).toHaveCount(2);
    const includes = watch(page, "recorder_include_app");

    expect((await call("recorder_start", { title: "Locked settings", options: { keys: false, output: false, settleMs: 1500 } })).state).toBe("recording");
    await expect(page.getByText("Save or discard your recording before changing these.")).toBeVisible();
    for (const remover of await removers.all()) {
      await expect(remover).toBeDisabled();
      await remover.click({ force: true });
    }
    await expect(app).toBeDisabled();
    await expect(row(page, "Each screenshot shows").getByRole("radio", { name: "The whole monitor" })).toBeDisabled();
    await expect(removers).toHaveCount(2);
    expect(await stored(page, "excluded-apps")).toBe(JSON.stringify(["keepass.exe", "notepad.exe"]));
    expect(includes).toEqual([]);
    expect(errors).toEqual([]);

    await page.context().close();
    await call("recorder_discard");
    await expect
      .poll(async () => {
        backend.advance(1000);
        return (await call("recorder_get_state")).state;
      })
      .toBe("idle");
  });
});

test.describe("the Keyboard shortcuts section", () => {
  test("records new keys by the physical key, warns of their usual meaning, and keeps the old keys on Escape", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings shortcuts" });
    const suspends = watch(page, "hotkeys_suspend");
    await openSection(page, "Keyboard shortcuts");
    const captureRow = row(page, "Capture now");
    await page.getByRole("button", { name: "Change the shortcut for Capture now" }).click();
    const box = page.getByRole("textbox", { name: "Press the new keys…" });
    await expect(box).toBeFocused();
    await page.keyboard.press("Shift+F5");
    await expect(captureRow.getByRole("alert")).toHaveText("Use Ctrl or Alt with a letter, number or F-key.");
    await page.keyboard.press("Control+Shift+KeyS");
    await expect(captureRow.locator(".shortcut-caps")).toHaveAttribute("data-keys", "ctrl+shift+s");
    await expect(captureRow).toContainText("Other apps use Ctrl + Shift + S for “Save as”.");
    await expect(page.getByRole("button", { name: "Change the shortcut for Capture now" })).toBeFocused();

    await page.getByRole("button", { name: "Change the shortcut for Capture now" }).click();
    await expect(box).toBeFocused();
    await page.keyboard.press("Escape");
    await expect(captureRow.locator(".shortcut-caps")).toHaveAttribute("data-keys", "ctrl+shift+s");
    await expect.poll(() => suspends.slice(-2)).toEqual([{ suspended: true }, { suspended: false }]);

    await page.getByRole("button", { name: "Reset to defaults" }).click();
    await expect(page.locator(".toast-text")).toHaveText("Shortcuts reset.");
    await expect(captureRow.locator(".shortcut-caps")).not.toHaveAttribute("data-keys", "ctrl+shift+s");
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

test.describe("the About section", () => {
  test("shows the read-only channel without checking, and makes a real support file", async ({ bridgeBrowser, backend }) => {
    const { page, errors } = await openLibrary(bridgeBrowser, backend, { name: "Settings about" });
    const checks = watch(page, "updates_check");
    const emails = watch(page, "support_open_email");
    await openSection(page, "About");
    // The product row says its version once, in its help.
    const product = page.locator(".setting-row").filter({ has: page.locator(".setting-label", { hasText: /^Pavix$/ }) });
    await expect(product).toHaveText(/^Pavix\s*Version \d+\.\d+\.\d+$/);
    await expect(product).toHaveScreenshot("about-version.png", { maxDiffPixelRatio: 0.02 });
    await expect(row(page, "Updates")).toContainText("Pavix can’t update itself from this folder, because it can’t write there.");
    await expect(page.locator(".setting-label", { hasText: "Updates" })).toHaveCount(1);
    await expect(page.getByRole("button", { name: "Check for updates" })).toHaveCount(0);

    await page.getByRole("button", { name: "Make a support file" }).click();
    const card = page.getByRole("group", { name: "Your support file is ready" });
    const files = card.getByRole("listitem");
    await expect(files.nth(0)).toHaveText("about.json");
    await expect(files.nth(1)).toHaveText("settings.json");
    await card.getByRole("button", { name: "Write the email" }).click();
    await card.getByRole("button", { name: "Show the file" }).click();
    await card.getByRole("button", { name: "Write the email" }).click();
    await expect.poll(() => emails.map((args) => (args as { folderShown: boolean }).folderShown)).toEqual([false, true]);

    await expect(page.getByText(/^Pavix is built from \d+ open-source components: /)).toBeVisible();
    expect(checks).toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
