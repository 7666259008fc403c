import { createHash } from "node:crypto";

import { describe, expect, it } from "vitest";

import type { RichTextNode } from "../../documents/schema";
import { documentWords } from "../documentWords";
import type { ExportPicture } from "../pictures";
import { blockItem, dataUrl, doc, exportModel, paragraph, pngHeader, stepItem } from "../word/wordFixtures";
import { PAGE_FONTS } from "./fonts";
import { buildWalkthroughPage, type GuideData, PLAYER_SCRIPT } from "./page";
import { customProperties, fontFaces } from "./style";

const NO_FONTS = { headingBold: null, bodyRegular: null, bodyBold: null };
const hash = (text: string) => createHash("sha256").update(text, "utf8").digest("base64");

const picture = (fields: Partial<ExportPicture> = {}): ExportPicture => ({
  dataUrl: dataUrl(pngHeader(200, 100), "image/png"),
  width: 200,
  height: 100,
  overlay: { highlight: null, click: null, annotations: [] },
  camera: null,
  ...fields,
});

function guideDataOf(file: string): GuideData {
  const match = /<script type="application\/json" id="guide-data">(.*?)<\/script>/.exec(file);
  return JSON.parse(match![1]!) as GuideData;
}

const between = (file: string, open: string, close: string): string => {
  const start = file.indexOf(open);
  return file.slice(start + open.length, file.indexOf(close, start));
};

describe("the page file", () => {
  it("is one line in the set order, its policy hashing exactly the text placed", async () => {
    const model = exportModel({ title: "Send <it>", items: [stepItem(1)], stepCount: 1, madeWith: false });
    const file = await buildWalkthroughPage(model, NO_FONTS, [], { style: "b{}", script: "(function(){})();" });
    const policy =
      `default-src &#39;none&#39;; img-src data:; font-src data:; style-src &#39;sha256-${hash("b{}")}&#39;; ` +
      `script-src &#39;sha256-${hash("(function(){})();")}&#39;; base-uri &#39;none&#39;; form-action &#39;none&#39;`;
    const data =
      `{"title":"Send \\u003cit>","stepCount":1,"labels":{"play":"Play","pause":"Pause","speed":"Speed","reduceMotion":"Reduce motion",` +
      `"allSteps":"View all steps","backToPlayer":"Back to the walkthrough","fullScreen":"Full screen","thumbnails":"Steps","back":"Back",` +
      `"next":"Next","start":"Start","startAgain":"Start again","goToStep":"Go to step {number}","percentDone":"{percent}% done",` +
      `"stepCard":"Current step","announce":"Step {number} of {total}: {text}. {alt}","language":"Language","finished":"You're done",` +
      `"copy":"Copy","copied":"Copied"},"items":[{"kind":"step","index":0,"number":1,"text":"Click button 1","alt":"Screenshot for step 1",` +
      `"words":3,"width":0,"height":0,"click":null,"camera":null,"motion":null}]}`;
    expect(file).toBe(
      `<!DOCTYPE html><html lang="en-GB"><head><meta charset="utf-8">` +
        `<meta http-equiv="Content-Security-Policy" content="${policy}">` +
        `<meta name="viewport" content="width=device-width, initial-scale=1"><meta name="generator" content="Pavix">` +
        `<title>Send &#60;it&#62;</title><style>b{}</style></head><body>` +
        `<div id="static" class="wt-static"><header class="wt-static-head"><h1>Send &#60;it&#62;</h1>` +
        `<p class="wt-meta">1 step · about 1 min · 12/12/2026</p></header><ol class="wt-steps">` +
        `<li class="wt-static-step" data-index="0" id="step-1"><div class="wt-step-top"><span class="wt-number" aria-hidden="true">1</span>` +
        `<h3 class="wt-step-text"><span class="wt-sr">Step 1: </span>Click button 1</h3></div></li></ol></div>` +
        `<div id="player" class="wt-player" hidden></div>` +
        `<script type="application/json" id="guide-data">${data}</script>` +
        `<script>(function(){})();</script></body></html>`,
    );
  });

  it("hashes the real style sheet and player as placed", async () => {
    const file = await buildWalkthroughPage(exportModel(), NO_FONTS);
    const style = between(file, "<style>", "</style>");
    const script = between(file, "<script>", "</script>");
    expect(script).toBe(PLAYER_SCRIPT);
    expect(script).toMatch(/^\(function walkthroughPlayer\(\)\{.*\}\)\(\);$/);
    expect(file).toContain(`style-src &#39;sha256-${hash(style)}&#39;`);
    expect(file).toContain(`script-src &#39;sha256-${hash(script)}&#39;`);
    expect(file).not.toMatch(/\sstyle="/);
    expect(file).not.toContain("\n");
  });
});

describe("guide data", () => {
  const typed = { type: "typed" as const, value: "hello" };
  const highlight = { shape: "box" as const, x: 10, y: 20, w: 30, h: 5 };

  it("escapes every < and lists items as the player reads them", async () => {
    const model = exportModel({
      title: "</script><b>x</b>",
      stepCount: 2,
      items: [
        blockItem("h", "header", "Part one", doc(paragraph("two words"))),
        blockItem("w", "warning", "Mind the cut-off"),
        blockItem("n", "callout", " "),
        stepItem(1, {
          text: "</script>",
          notes: doc(paragraph("four more words here")),
          motion: typed,
          image: picture({ overlay: { highlight, click: { x: 25, y: 22.5 }, annotations: [] }, camera: { x: 1, y: 2, w: 80, h: 80 } }),
        }),
        stepItem(2, { motion: { type: "keys", keys: ["Ctrl", "S"] }, image: picture({ overlay: { highlight, click: null, annotations: [] } }) }),
      ],
    });
    const file = await buildWalkthroughPage(model, NO_FONTS, [], { style: "", script: "" });
    const json = between(file, 'id="guide-data">', "</script>");
    expect(json).not.toContain("<");
    expect(json).toContain("\\u003c/script>");
    const data = guideDataOf(file);
    expect(data.title).toBe("</script><b>x</b>");
    expect(data.items).toEqual([
      { kind: "block", index: 0, type: "header", heading: "Part one", words: 4, width: 0, height: 0, click: null },
      { kind: "block", index: 1, type: "warning", heading: "Mind the cut-off", callout: "warning", words: 3, width: 0, height: 0, click: null },
      { kind: "block", index: 2, type: "callout", heading: "NOTE", callout: "note", words: 1, width: 0, height: 0, click: null },
      {
        kind: "step",
        index: 3,
        number: 1,
        text: "</script>",
        alt: "Screenshot for step 1",
        words: 5,
        width: 200,
        height: 100,
        click: { x: 25, y: 22.5 },
        camera: { x: 1, y: 2, w: 80, h: 80 },
        motion: typed,
        field: highlight,
      },
      {
        kind: "step",
        index: 4,
        number: 2,
        text: "Click button 2",
        alt: "Screenshot for step 2",
        words: 3,
        width: 200,
        height: 100,
        click: null,
        camera: null,
        motion: { type: "keys", keys: ["Ctrl", "S"] },
      },
    ]);
    expect(data).not.toHaveProperty("languages");
    expect(file).not.toContain("<template");
  });

  it("adds each further language once, with its own static page without pictures", async () => {
    const items = (text: string) => [stepItem(1, { text, image: picture() }), blockItem("t", "text", "Heading")];
    const main = exportModel({ title: "Main", items: items("Click"), stepCount: 1 });
    const german = exportModel({ title: "Haupt", language: "de", items: items("Klicken"), stepCount: 1 });
    const sameAsMain = exportModel({ title: "Other English", items: items("Other") });
    const file = await buildWalkthroughPage(main, NO_FONTS, [german, sameAsMain], { style: "", script: "" });
    const data = guideDataOf(file);
    expect(data.language).toBe("en-GB");
    expect(data.languages).toEqual([
      { code: "en-GB", name: "English" },
      { code: "de", name: "Deutsch" },
    ]);
    expect(Object.keys(data.translations!)).toEqual(["de"]);
    const de = data.translations!.de!;
    expect(de.title).toBe("Haupt");
    expect(de.labels.next).toBe(documentLabel("de"));
    expect(de).not.toHaveProperty("language");
    expect(de).not.toHaveProperty("languages");
    expect(de).not.toHaveProperty("translations");
    const template = between(file, '<template id="wt-lang-de" lang="de">', "</template>");
    expect(template).toContain('<span hidden data-figure="0"></span>');
    expect(template).toContain("Klicken");
    expect(template).not.toContain("<img");
    expect(file).not.toContain("Other English");
    expect(file.match(/<img class="wt-shot"/g)).toHaveLength(1);
  });
});

// The German "Next" word, read the way the page builder reads it.
const documentLabel = (language: string) => documentWords(language).player.next;

describe("the static page", () => {
  const link = (href: string): RichTextNode => ({ type: "text", text: "here", marks: [{ type: "link", attrs: { href } }] });

  it("writes the parts with their classes and ids", async () => {
    const model = exportModel({
      description: "Why",
      preparedBy: "Ann",
      intro: doc(paragraph("Intro")),
      outro: doc({ type: "paragraph", content: [link("javascript:alert(1)"), link("https://example.com/")] }),
      brand: { ...exportModel().brand, name: "Acme", coverLogo: { type: "svg", data: "<svg/>" } },
      stepCount: 1,
      items: [
        blockItem("h", "header", "Part"),
        blockItem("c", "alert", "", doc(paragraph("Careful"))),
        stepItem(1, {
          notes: doc(paragraph("Note")),
          code: { text: "dir <x>", label: "Command Prompt", output: "a\nb\n", outputShortened: true },
          image: picture(),
        }),
        blockItem("t", "tip", "Save time", doc(paragraph("Start from a copy"))),
      ],
    });
    const file = await buildWalkthroughPage(model, NO_FONTS, [], { style: "", script: "" });
    expect(file).not.toMatch(/[\r\n]/);
    const page = between(file, '<div id="static" class="wt-static">', '<div id="player"');
    expect(page).toContain(`<img class="wt-logo" src="data:image/svg+xml;base64,${btoa("<svg/>")}" alt="Acme">`);
    expect(page).toContain('<p class="wt-desc">Why</p><p class="wt-meta">1 step · about 1 min · 12/12/2026 · Prepared by Ann</p>');
    expect(page).toContain('<section class="wt-static-intro"><h2>Before you start</h2><div class="wt-notes"><p>Intro</p></div></section>');
    expect(page).toContain('<li class="wt-static-block wt-block-header" data-index="0" id="part-0"><h2>Part</h2></li>');
    expect(page).toContain(
      '<li class="wt-static-block wt-block-alert wt-callout wt-callout-important" data-index="1" id="part-1"><h3>IMPORTANT</h3>' +
        '<div class="wt-notes"><p>Careful</p></div></li>',
    );
    expect(page).toContain(
      '<li class="wt-static-block wt-block-tip wt-callout wt-callout-tip" data-index="3" id="part-3"><h3>Save time</h3>' +
        '<div class="wt-notes"><p>Start from a copy</p></div></li>',
    );
    expect(page).toContain(
      '<div class="wt-code"><div class="wt-code-head"><span class="wt-code-label">Command Prompt</span>' +
        '<button type="button" class="wt-copy" hidden>Copy</button></div>' +
        '<pre class="wt-code-text" tabindex="0"><code>dir &#60;x&#62;</code></pre></div>' +
        '<div class="wt-output"><details><summary>Output <span class="wt-output-count">(2 lines, shortened)</span></summary>' +
        '<pre class="wt-output-text" tabindex="0">a&#10;b&#10;</pre><button type="button" class="wt-copy" hidden>Copy</button></details></div>',
    );
    expect(page).toContain('<figure class="wt-figure"><img class="wt-shot" src="data:image/png;base64,');
    expect(page).toContain('alt="Screenshot for step 1" width="200" height="100"></figure><div class="wt-notes"><p>Note</p></div></li>');
    expect(page).toContain('<h2>You&#39;re done</h2><div class="wt-notes"><p>here<a href="https://example.com/">here</a></p></div>');
    expect(page).toContain(
      '<p class="wt-made"><a href="https://pavix.zuvrak.example/" target="_blank" rel="noopener noreferrer">Made with Pavix</a></p>',
    );
  });
});

describe("the style sheet", () => {
  it("takes brand colours only as hex, and font names only when safe", () => {
    const brand = { ...exportModel().brand, primary: "red", accent: "rgb(1,2,3)", highlight: "#abc", headingFont: "Bad;}", bodyFont: " Open Sans " };
    const css = customProperties(brand);
    expect(css).toContain("--wt-primary:#0E2542;--wt-accent:#1E6EBC;--wt-highlight:#abc;");
    expect(css).toContain('--wt-heading-font:"Century Gothic","Jost","Segoe UI",sans-serif;');
    expect(css).toContain('--wt-body-font:"Open Sans","Inter","Segoe UI",system-ui,sans-serif;');
    expect(css).toContain("--wt-camera-delay:120ms;");
    expect(css).toContain("--wt-card-ease:cubic-bezier(0.34, 1.4, 0.64, 1);");
  });

  it("writes a face only for a WOFF or WOFF2 data URL", () => {
    const css = fontFaces({ headingBold: "data:font/woff2;base64,AAAA", bodyRegular: "data:font/ttf;base64,AAAA", bodyBold: "data:font/woff;base64,BB==" });
    expect(css).toBe(
      '@font-face{font-family:"Jost";font-weight:700;font-style:normal;font-display:swap;src:url(data:font/woff2;base64,AAAA) format("woff2")}' +
        '@font-face{font-family:"Inter";font-weight:700;font-style:normal;font-display:swap;src:url(data:font/woff;base64,BB==) format("woff")}',
    );
  });
});


it("places the built-in faces as WOFF2 data", () => {
  const css = fontFaces(PAGE_FONTS);
  expect(css.match(/@font-face/g)).toHaveLength(3);
  expect(css).toContain('font-family:"Jost";font-weight:700;font-style:normal;font-display:swap;src:url(data:font/woff2;base64,');
  expect(css.match(/format\("woff2"\)/g)).toHaveLength(3);
});
