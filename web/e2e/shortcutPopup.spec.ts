import { expect, test } from "./backend";
import { useFixedFonts } from "./fonts";

const frame = { left: 0, top: 0, right: 800, bottom: 600 };
// The fact the application journals when it opens the pop-up.
const shortcutFact = JSON.stringify({
  sessionId: "session-1",
  recordedAt: 1767323045006,
  sequence: 4,
  record: {
    kind: "manual",
    id: 4,
    tickMs: 1000,
    purpose: "shortcut",
    actionText: "",
    window: { title: "Untitled - Notepad", exe: "notepad.exe", pid: 10, frame, elevation: "none", remoteSession: false },
    capture: { mode: "window", rect: frame, monitor: frame, scale: 1, width: 800, height: 600, image: "shot-4.webp" },
    clickPct: null,
  },
});

test("the shortcut pop-up reads keys only once its fact came, and Escape closes it through the back end", async ({
  bridgeBrowser,
  backend,
}) => {
  // The window's own size, 440 x 250.
  const context = await bridgeBrowser.newContext({ viewport: { width: 440, height: 250 } });
  await useFixedFonts(context);
  const page = await context.newPage();
  await page.goto(backend.windows["shortcut-popup"]!);
  const root = page.locator('[data-window="shortcut-popup"]');
  const addEscape = page.getByRole("button", { name: "Add Esc as the step" });
  await expect(addEscape).toBeDisabled();

  // The page subscribes as it mounts; send until its stream is open.
  await expect
    .poll(async () => {
      backend.emit("shortcut-popup", "recorder:fact", shortcutFact);
      return addEscape.isEnabled();
    })
    .toBe(true);

  await page.keyboard.press("Shift+A");
  await expect(page.getByRole("alert")).toHaveText("Use a key with Ctrl, Alt or Windows, or a special key such as F5.");
  await expect(page).toHaveScreenshot("shortcut-popup.png", { animations: "disabled", maxDiffPixelRatio: 0.01 });

  // recorder_close_shortcut_popup {added: false} answers with the recorder's
  // state to every window: nothing records here, so it is idle.
  await page.keyboard.press("Escape");
  await expect(root).toHaveAttribute("data-recorder-state", "idle");
  await expect(addEscape).toBeDisabled();
  await page.context().close();
});
