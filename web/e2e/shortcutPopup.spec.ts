import { expect, test } from "./backend";
import { useFixedFonts } from "./fonts";
import { SHORTCUT_FACT } from "./simDesktop";

type Size = { width: number; height: number };

test("the shortcut pop-up reads keys only once its fact came, and Escape closes it through the back end", async ({
  bridgeBrowser,
  backend,
}) => {
  // The window's size as it opens, 440 x 250, on a desktop's screen.
  const context = await bridgeBrowser.newContext({ viewport: { width: 440, height: 250 }, screen: { width: 1920, height: 1080 } });
  await useFixedFonts(context);
  const page = await context.newPage();
  const asked: Size[] = [];
  page.on("request", (request) => {
    if (decodeURIComponent(request.url()).endsWith("/plugin:window|set_size")) asked.push(request.postDataJSON() as Size);
  });
  await page.goto(backend.windows["shortcut-popup"]!);
  const root = page.locator('[data-window="shortcut-popup"]');
  const addEscape = page.getByRole("button", { name: "Add Esc as the step" });
  await expect(addEscape).toBeDisabled();

  // The page subscribes as it mounts; send until its stream is open.
  await expect
    .poll(async () => {
      backend.emit("shortcut-popup", "recorder:fact", SHORTCUT_FACT);
      return addEscape.isEnabled();
    })
    .toBe(true);

  await page.keyboard.press("Shift+A");
  await expect(page.getByRole("alert")).toHaveText("Use a key with Ctrl, Alt or Windows, or a special key such as F5.");
  // The window takes the size the page asks for: its panel's, the error in it.
  await expect
    .poll(async () => {
      const box = (await root.boundingBox())!;
      const last = asked.at(-1);
      return last?.width === Math.ceil(box.width) && last.height === Math.ceil(box.height) ? last.width : null;
    })
    .toBe(440);
  await page.setViewportSize(asked.at(-1)!);
  await expect(page).toHaveScreenshot("shortcut-popup.png", { animations: "disabled", maxDiffPixelRatio: 0.01 });

  // recorder_close_shortcut_popup {added: false} answers with the recorder's
  // state to every window: nothing records here, so it is idle.
  await page.keyboard.press("Escape");
  await expect(root).toHaveAttribute("data-recorder-state", "idle");
  await expect(addEscape).toBeDisabled();
  await page.context().close();
});
