// The written page run in Chromium with no other code: the policy, the
// language choice, moving between screens, timing, the camera and copying.
import { afterEach, describe, expect, it } from "vitest";

import { DEFAULT_EXPORT_BRAND } from "../brand";
import type { ExportModel, ExportStep } from "../model";
import type { ExportPicture } from "../pictures";
import { blockItem, dataUrl, doc, exportModel, paragraph, pngHeader, stepItem } from "../word/wordFixtures";
import { buildWalkthroughPage } from "./page";
import { mountPage, type MountedPage, type PageOptions } from "./pageHarness";

const NO_FONTS = { headingBold: null, bodyRegular: null, bodyBold: null };

const picture = (fields: Partial<ExportPicture> = {}): ExportPicture => ({
  dataUrl: dataUrl(pngHeader(200, 100), "image/png"),
  width: 200,
  height: 100,
  overlay: { highlight: null, click: null, annotations: [] },
  camera: null,
  ...fields,
});

const words = (count: number) => Array.from({ length: count }, (_, i) => `w${i}`).join(" ");

function threeSteps(fields: Partial<ExportModel> = {}, step: (n: number) => Partial<ExportStep> = () => ({})): ExportModel {
  return exportModel({
    title: "Guide",
    stepCount: 3,
    outro: doc(paragraph("Well done")),
    items: [1, 2, 3].map((n) => stepItem(n, { image: picture(), ...step(n) })),
    ...fields,
  });
}

let mounted: MountedPage | null = null;
afterEach(() => {
  mounted?.frame.remove();
  mounted = null;
});

async function open(model: ExportModel, options: PageOptions = {}, further: ExportModel[] = [], file?: string): Promise<MountedPage> {
  mounted = await mountPage(file ?? (await buildWalkthroughPage(model, NO_FONTS, further)), options);
  return mounted;
}

const cardText = (page: MountedPage) => page.$(".wt-card").textContent ?? "";

describe("the policy", () => {
  it("lets the player mount and the style apply", async () => {
    const page = await open(threeSteps());
    expect(page.violations).toEqual([]);
    expect(page.$("#player").hidden).toBe(false);
    expect(page.$("#static").hidden).toBe(true);
    expect(page.win.getComputedStyle(page.$(".wt-card")).borderTopLeftRadius).toBe("12px");
  });

  it("refuses a script or style that differs by one byte", async () => {
    const file = await buildWalkthroughPage(threeSteps(), NO_FONTS);
    const script = await open(threeSteps(), {}, [], file.replace("const doc=document;", "const doc=document ;"));
    expect(script.violations).toContain("script-src-elem");
    expect(script.$("#player").hidden).toBe(true);
    expect(script.$("#static").hidden).toBe(false);
    const style = await open(threeSteps(), {}, [], file.replace("box-sizing:border-box", "box-sizing:border-box "));
    expect(style.violations).toContain("style-src-elem");
    expect(style.win.getComputedStyle(style.$(".wt-static")).maxWidth).toBe("none");
  });
});

it("shows a step text with markup literally in the static page and the card", async () => {
  const page = await open(threeSteps({}, (n) => (n === 1 ? { text: "</script><b>x</b>" } : {})), { address: "#step-1" });
  expect(page.$("#step-1 .wt-step-text").textContent).toContain("</script><b>x</b>");
  expect(page.$(".wt-card-text").textContent).toBe("</script><b>x</b>");
  expect(page.doc.querySelector(".wt-card b")).toBeNull();
});

describe("language", () => {
  const languagesOf = () => {
    const make = (language: string, title: string, text: string) =>
      threeSteps({ language, title }, (n) => ({ text: `${text} ${n}`, image: n === 2 ? null : picture() }));
    return [make("en-GB", "Guide", "Click"), make("de", "Anleitung", "Klicken"), make("pt-BR", "Guia", "Clique"), make("fr", "Guide FR", "Cliquez")] as const;
  };

  it("follows the browser, moving the pictures into the translated copy", async () => {
    const [en, ...rest] = languagesOf();
    const page = await open(en, { languages: ["de-AT", "en"] }, [...rest]);
    expect(page.doc.documentElement.lang).toBe("de");
    expect(page.doc.title).toBe("Anleitung");
    expect(page.$("#step-1 .wt-step-text").textContent).toContain("Klicken 1");
    expect(page.doc.querySelectorAll("#static img.wt-shot")).toHaveLength(2);
    expect(page.doc.querySelectorAll("#static [data-figure]")).toHaveLength(0);
    expect(page.$<HTMLSelectElement>(".wt-language").value).toBe("de");
  });

  it.each([
    [["pt"], "pt-BR", ""],
    [["en-US"], "en-GB", ""],
    [["de"], "fr", "?lang=fr"],
  ])("maps %j to %s (address %s)", async (languages, shown, address) => {
    const [en, ...rest] = languagesOf();
    const page = await open(en, { languages, address }, [...rest]);
    expect(page.doc.documentElement.lang).toBe(shown);
  });

  it("has no select on a one-language page", async () => {
    const page = await open(threeSteps());
    expect(page.doc.querySelector(".wt-language")).toBeNull();
  });
});

describe("navigation", () => {
  it.each([
    ["#step-3", "Click button 3"],
    ["#step-99", "Guide"],
    ["#finish", "You're done"],
  ])("starts at %s", async (address, heading) => {
    const page = await open(threeSteps(), { address });
    expect(page.$(".wt-card h2").textContent).toBe(heading);
  });

  it("moves by keys, buttons and the fragment", async () => {
    const page = await open(threeSteps());
    const back = page.$<HTMLButtonElement>(".wt-back-step");
    const next = page.$<HTMLButtonElement>(".wt-next");
    expect(back.disabled).toBe(true);
    expect(page.$(".wt-percent").textContent).toBe("0% done");
    page.key("ArrowRight");
    expect(page.win.location.hash).toBe("#step-1");
    expect(page.$(".wt-percent").textContent).toBe("25% done");
    expect(page.$("[role=status]").textContent).toBe("Step 1 of 3: Click button 1. Screenshot for step 1");
    page.key(" ");
    expect(page.win.location.hash).toBe("#step-2");
    page.key(" ", {}, next);
    expect(page.win.location.hash).toBe("#step-2");
    page.key("ArrowRight", { ctrlKey: true });
    expect(page.win.location.hash).toBe("#step-2");
    page.key("ArrowLeft");
    expect(page.win.location.hash).toBe("#step-1");
    page.key("End");
    expect(page.win.location.hash).toBe("#finish");
    expect(next.disabled).toBe(true);
    expect(page.$("[role=status]").textContent).toBe("You're done");
    page.key("Home");
    expect(page.win.location.hash).toBe("");
    page.win.location.hash = "#step-2";
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(page.$(".wt-card-text").textContent).toBe("Click button 2");
  });

  it("swipes more than 50 pixels either way", async () => {
    const page = await open(threeSteps(), { address: "#step-2" });
    const stage = page.$(".wt-stage");
    const swipe = (from: number, to: number) => {
      const Pointer = (page.win as unknown as typeof globalThis).PointerEvent;
      stage.dispatchEvent(new Pointer("pointerdown", { clientX: from, bubbles: true }));
      stage.dispatchEvent(new Pointer("pointerup", { clientX: to, bubbles: true }));
    };
    swipe(300, 250);
    expect(page.win.location.hash).toBe("#step-2");
    swipe(300, 249);
    expect(page.win.location.hash).toBe("#step-3");
    swipe(249, 300);
    expect(page.win.location.hash).toBe("#step-2");
  });

  it("shows the intro, blocks and finish of a guide without steps", async () => {
    const model = exportModel({ title: "Empty", items: [blockItem("h", "header", "Part one"), blockItem("t", "tip", "", doc(paragraph("Be quick")))] });
    const page = await open(model);
    const next = page.$<HTMLButtonElement>(".wt-next");
    next.click();
    expect(page.$(".wt-card h2").textContent).toBe("Part one");
    expect(page.$("#player").classList.contains("wt-chapter")).toBe(true);
    next.click();
    expect(page.$(".wt-card h2").textContent).toBe("TIP");
    expect(cardText(page)).toContain("Be quick");
    expect(next.disabled).toBe(false);
    next.click();
    expect(next.disabled).toBe(true);
    expect(page.doc.querySelectorAll(".wt-dot")).toHaveLength(0);
  });
});

describe("timing", () => {
  const playFrom = async (model: ExportModel, address: string) => {
    const page = await open(model, { address });
    page.$<HTMLButtonElement>(".wt-play").click();
    return page;
  };

  it("stays words / 200 minutes + 2 s (at least 3 s), divided by the speed", async () => {
    const model = threeSteps({}, (n) => ({ text: n === 1 ? words(40) : words(1) }));
    const page = await playFrom(model, "#step-1");
    page.clock.tick(13_999);
    expect(page.win.location.hash).toBe("#step-1");
    page.clock.tick(1);
    expect(page.win.location.hash).toBe("#step-2");
    page.clock.tick(2_999);
    expect(page.win.location.hash).toBe("#step-2");
    page.clock.tick(1);
    expect(page.win.location.hash).toBe("#step-3");
    page.clock.tick(3_000);
    expect(page.win.location.hash).toBe("#finish");
    expect(page.$(".wt-play").textContent).toBe("Play");
    expect(page.$(".wt-play").getAttribute("aria-pressed")).toBe("false");
  });

  it("reschedules when the speed changes", async () => {
    const page = await playFrom(threeSteps({}, () => ({ text: words(40) })), "#step-1");
    page.clock.tick(5_000);
    const speed = page.$<HTMLSelectElement>(".wt-speed");
    speed.value = "1.5";
    speed.dispatchEvent(new Event("change"));
    page.clock.tick(9_333);
    expect(page.win.location.hash).toBe("#step-1");
    page.clock.tick(1);
    expect(page.win.location.hash).toBe("#step-2");
  });

  const typedStep = (value: string, camera: ExportPicture["camera"] = null) =>
    threeSteps({}, () => ({
      motion: { type: "typed", value },
      image: picture({ camera, overlay: { highlight: { shape: "box", x: 10, y: 10, w: 30, h: 5 }, click: { x: 25, y: 12.5 }, annotations: [] } }),
    }));
  const typed = (page: MountedPage) => page.$(".wt-typed-value").textContent ?? "";

  it.each([
    [100, 12, null, 600],
    [10, 45, null, 600],
    [10, 45, { x: 0, y: 0, w: 80, h: 80 }, 900],
  ])("types %i characters every %i ms after a wait", async (length, every, camera, wait) => {
    const page = await open(typedStep("x".repeat(length), camera), { address: "#step-1" });
    page.clock.tick(wait + every - 1);
    expect(typed(page)).toBe("");
    page.clock.tick(1);
    expect(typed(page)).toBe("x");
    page.clock.tick(every * (length - 1));
    expect(typed(page)).toHaveLength(length);
    expect(page.doc.querySelector(".wt-card .wt-motion")).toBeNull();
  });

  it("shows the value at once with reduced motion, with no card animation", async () => {
    const page = await open(typedStep("hello"), { address: "#step-1", reduceMotion: true });
    expect(typed(page)).toBe("hello");
    expect(page.$("#player").classList.contains("wt-reduce")).toBe(true);
    expect(page.win.getComputedStyle(page.$(".wt-card")).animationDuration).toBe("0s");
  });

  it("shows keys with staggered animation", async () => {
    const page = await open(threeSteps({}, () => ({ motion: { type: "keys", keys: ["Ctrl", "S"] } })), { address: "#step-1" });
    const keys = Array.from(page.doc.querySelectorAll<HTMLElement>(".wt-card .wt-key"));
    expect(keys.map((k) => [k.textContent, k.style.animationDelay])).toEqual([
      ["Ctrl", "500ms"],
      ["S", "640ms"],
    ]);
  });
});

it("points the camera at the crop and moves the pointer into its view", async () => {
  const camera = { x: 10, y: 20, w: 50, h: 40 };
  const page = await open(
    threeSteps({}, () => ({ image: picture({ camera, overlay: { highlight: null, click: { x: 35, y: 40 }, annotations: [] } }) })),
    { address: "#step-1" },
  );
  expect(page.$(".wt-camera").style.transform).toBe("scale(2) translate(-10%, -20%)");
  expect(page.$(".wt-pointer").style.left).toBe("50%");
  expect(page.$(".wt-pointer").style.top).toBe("50%");
  expect(page.$(".wt-frame").style.getPropertyValue("--wt-ratio")).toBe(String((200 * 50) / (100 * 40)));
});

it("copies code and reads Copied for 1,500 ms", async () => {
  const page = await open(
    threeSteps({ brand: { ...DEFAULT_EXPORT_BRAND } }, () => ({ code: { text: "dir\r\n/w", label: "", output: "ok", outputShortened: false } })),
    { address: "#step-1" },
  );
  const button = page.$(".wt-card .wt-code .wt-copy");
  expect(button.hidden).toBe(false);
  button.click();
  await Promise.resolve();
  await Promise.resolve();
  expect(page.copied).toEqual(["dir\n/w"]);
  expect(button.textContent).toBe("Copied");
  page.clock.tick(1_499);
  expect(button.textContent).toBe("Copied");
  page.clock.tick(1);
  expect(button.textContent).toBe("Copy");
  page.win.dispatchEvent(new Event("beforeprint"));
  expect(Array.from(page.doc.querySelectorAll<HTMLDetailsElement>(".wt-output details")).every((d) => d.open)).toBe(true);
});

it("shows every step on request and comes back to the player", async () => {
  const page = await open(threeSteps(), { address: "#step-2" });
  page.$<HTMLButtonElement>(".wt-play").click();
  page.$<HTMLButtonElement>(".wt-all").click();
  expect(page.$(".wt-play").textContent).toBe("Play");
  expect(page.$("#static").hidden).toBe(false);
  expect(page.$("#player").hidden).toBe(true);
  expect(page.doc.activeElement).toBe(page.$(".wt-back"));
  page.key("ArrowRight");
  expect(page.win.location.hash).toBe("#step-2");
  page.$<HTMLButtonElement>(".wt-back").click();
  expect(page.$("#player").hidden).toBe(false);
  expect(page.doc.activeElement).toBe(page.$(".wt-next"));
});
