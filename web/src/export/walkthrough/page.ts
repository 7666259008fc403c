// The walkthrough web page: one self-contained HTML file holding the static
// page (every step, for reading without script and for print), the guide
// data the player reads, the style sheet with its fonts and the player.
import { languageName } from "../../shell/languages";
import { logoDataUrl } from "../brand";
import { calloutLabel, currentWords, documentWords, withDocumentLanguage } from "../documentWords";
import { escapeHtml, isSafeLink, richTextHtml } from "../html";
import { countWords, type ExportBlock, type ExportCode, type ExportModel, type ExportStep, richTextWords, type StepMotion } from "../model";
import { blockCalloutKind } from "../palette";
import type { PictureOverlay } from "../pictures";
import { overlaySvg } from "./overlay";
import PLAYER_SOURCE from "./player.ts?player-source";
import { walkthroughStyle, type WalkthroughFonts } from "./style";

export type { WalkthroughFonts } from "./style";

type Rect = { x: number; y: number; w: number; h: number };

export type GuideDataItem =
  | {
      kind: "block";
      index: number;
      type: string;
      heading: string;
      callout?: string;
      words: number;
      width: 0;
      height: 0;
      click: null;
    }
  | {
      kind: "step";
      index: number;
      number: number;
      text: string;
      alt: string;
      words: number;
      width: number;
      height: number;
      click: { x: number; y: number } | null;
      camera: Rect | null;
      motion: StepMotion | null;
      field?: NonNullable<PictureOverlay["highlight"]>;
    };

export type GuideData = {
  title: string;
  stepCount: number;
  labels: Record<string, string>;
  items: GuideDataItem[];
  language?: string;
  languages?: { code: string; name: string }[];
  translations?: Record<string, GuideData>;
};

// ---- guide data ------------------------------------------------------------------

function blockData(block: ExportBlock, index: number): GuideDataItem {
  const kind = blockCalloutKind(block.type);
  const heading = kind ? calloutLabel(block.heading, kind) : block.heading;
  return {
    kind: "block",
    index,
    type: block.type,
    heading,
    ...(kind ? { callout: kind } : {}),
    // What the card shows: a callout's label stands in for its heading.
    words: countWords(heading) + richTextWords(block.body),
    width: 0,
    height: 0,
    click: null,
  };
}

function stepData(step: ExportStep, index: number): GuideDataItem {
  const overlay = step.image?.overlay;
  const field = step.motion?.type === "typed" && overlay?.highlight ? { field: overlay.highlight } : {};
  return {
    kind: "step",
    index,
    number: step.number,
    text: step.text,
    alt: step.altText,
    words: countWords(step.text) + richTextWords(step.notes),
    width: step.image?.width ?? 0,
    height: step.image?.height ?? 0,
    click: overlay?.click ?? null,
    camera: step.image?.camera ?? null,
    motion: step.motion,
    ...field,
  };
}

export function guideData(model: ExportModel): GuideData {
  const words = currentWords();
  return {
    title: model.title,
    stepCount: model.stepCount,
    labels: { ...words.player, finished: words.youreDone, copy: words.copy, copied: words.copied },
    items: model.items.map((item, index) => (item.kind === "block" ? blockData(item, index) : stepData(item, index))),
  };
}

// JSON that cannot end the script element holding it.
export const scriptJson = (value: unknown): string => JSON.stringify(value).replace(/</g, "\\u003c");

// ---- the static page -------------------------------------------------------------------

const notes = (html: string): string => (html === "" ? "" : `<div class="wt-notes">${html}</div>`);

function copyButton(): string {
  return `<button type="button" class="wt-copy" hidden>${escapeHtml(currentWords().copy)}</button>`;
}

export function codeHtml(code: ExportCode): string {
  const words = currentWords();
  const label = code.label === "" ? "" : `<span class="wt-code-label">${escapeHtml(code.label)}</span>`;
  let html =
    `<div class="wt-code"><div class="wt-code-head">${label}${copyButton()}</div>` +
    `<pre class="wt-code-text" tabindex="0"><code>${escapeHtml(code.text)}</code></pre></div>`;
  if (code.output !== null) {
    const lines = code.output.replace(/\n+$/, "").split("\n").length;
    const count = words.outputLines(lines) + (code.outputShortened ? `, ${words.shortened}` : "");
    html +=
      `<div class="wt-output"><details><summary>${escapeHtml(words.output)} ` +
      `<span class="wt-output-count">${escapeHtml(`(${count})`)}</span></summary>` +
      `<pre class="wt-output-text" tabindex="0">${escapeHtml(code.output)}</pre>${copyButton()}</details></div>`;
  }
  return html;
}

function blockHtml(block: ExportBlock, index: number): string {
  const kind = blockCalloutKind(block.type);
  const classes = `wt-static-block wt-block-${block.type}` + (kind ? ` wt-callout wt-callout-${kind}` : "");
  const heading = kind ? calloutLabel(block.heading, kind) : block.heading;
  const tag = block.type === "header" ? "h2" : "h3";
  const head = heading.trim() === "" ? "" : `<${tag}>${escapeHtml(heading)}</${tag}>`;
  return `<li class="${classes}" data-index="${index}" id="part-${index}">${head}${notes(richTextHtml(block.body))}</li>`;
}

function figureHtml(step: ExportStep, index: number, pictures: boolean): string {
  const image = step.image;
  if (!image) return "";
  if (!pictures) return `<span hidden data-figure="${index}"></span>`;
  return (
    `<figure class="wt-figure"><img class="wt-shot" src="${escapeHtml(image.dataUrl)}" alt="${escapeHtml(step.altText)}" ` +
    `width="${image.width}" height="${image.height}">${image.overlay ? overlaySvg(image.overlay, image.width, image.height) : ""}</figure>`
  );
}

function stepHtml(step: ExportStep, index: number, pictures: boolean): string {
  const words = currentWords();
  return (
    `<li class="wt-static-step" data-index="${index}" id="step-${step.number}"><div class="wt-step-top">` +
    `<span class="wt-number" aria-hidden="true">${step.number}</span><h3 class="wt-step-text">` +
    `<span class="wt-sr">${escapeHtml(`${words.stepRange(step.number, step.number)}: `)}</span>${escapeHtml(step.text)}</h3></div>` +
    (step.code ? codeHtml(step.code) : "") +
    figureHtml(step, index, pictures) +
    notes(richTextHtml(step.notes)) +
    `</li>`
  );
}

export function staticPage(model: ExportModel, pictures: boolean): string {
  const words = currentWords();
  const logo = model.brand.coverLogo
    ? `<img class="wt-logo" src="${escapeHtml(logoDataUrl(model.brand.coverLogo))}" alt="${escapeHtml(model.brand.name)}">`
    : "";
  const meta =
    words.coverParts(model.stepCount, model.minutes, model.date).join(" · ") +
    (model.preparedBy === "" ? "" : ` · ${words.preparedBy(model.preparedBy)}`);
  let html =
    `<header class="wt-static-head">${logo}<h1>${escapeHtml(model.title)}</h1>` +
    (model.description === "" ? "" : `<p class="wt-desc">${escapeHtml(model.description)}</p>`) +
    `<p class="wt-meta">${escapeHtml(meta)}</p></header>`;
  if (model.intro)
    html += `<section class="wt-static-intro"><h2>${escapeHtml(words.beforeYouStart)}</h2>${notes(richTextHtml(model.intro))}</section>`;
  html += `<ol class="wt-steps">`;
  model.items.forEach((item, index) => {
    html += item.kind === "block" ? blockHtml(item, index) : stepHtml(item, index, pictures);
  });
  html += `</ol>`;
  if (model.outro)
    html += `<section class="wt-static-outro"><h2>${escapeHtml(words.youreDone)}</h2>${notes(richTextHtml(model.outro))}</section>`;
  if (model.madeWith && isSafeLink(words.madeWithUrl))
    html += `<p class="wt-made"><a href="${escapeHtml(words.madeWithUrl)}" target="_blank" rel="noopener noreferrer">${escapeHtml(words.madeWith)}</a></p>`;
  return html;
}

// ---- the file ------------------------------------------------------------------------

// The file is one line: a line break in placed text (code, output, notes)
// is written as a character reference, which reads back the same.
const oneLine = (html: string): string => html.replace(/\r\n?|\n/g, "&#10;");

// The player as placed in the file: one function expression, run once.
export const PLAYER_SCRIPT = `(${PLAYER_SOURCE})();`;

const documentCode = (language: string): string => (language === "en-GB" ? "en" : language);

export async function sha256Base64(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text)));
  let binary = "";
  for (const byte of digest) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export const contentPolicy = (styleHash: string, scriptHash: string): string =>
  [
    "default-src 'none'",
    "img-src data:",
    "font-src data:",
    `style-src 'sha256-${styleHash}'`,
    `script-src 'sha256-${scriptHash}'`,
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");

// The style sheet and script may be given in place of the real ones (tests).
export type PageParts = { style?: string; script?: string };

export async function buildWalkthroughPage(
  main: ExportModel,
  fonts: WalkthroughFonts,
  further: readonly ExportModel[] = [],
  parts: PageParts = {},
): Promise<string> {
  const style = parts.style ?? walkthroughStyle(main.brand, fonts);
  const script = parts.script ?? PLAYER_SCRIPT;
  const inLanguage = <T>(model: ExportModel, action: () => T): T =>
    withDocumentLanguage(documentWords(documentCode(model.language)), action);

  const [page, data] = inLanguage(main, () => [oneLine(staticPage(main, true)), guideData(main)] as const);
  const seen = new Set([main.language]);
  const extra: { model: ExportModel; page: string; data: GuideData }[] = [];
  for (const model of further) {
    if (seen.has(model.language)) continue;
    seen.add(model.language);
    const [otherPage, otherData] = inLanguage(model, () => [oneLine(staticPage(model, false)), guideData(model)] as const);
    extra.push({ model, page: otherPage, data: otherData });
  }
  const languageEntry = (code: string) => ({ code, name: code === "en-GB" ? languageName("en") : languageName(code) });
  const fullData: GuideData =
    extra.length === 0
      ? data
      : {
          ...data,
          language: main.language,
          languages: [languageEntry(main.language), ...extra.map((e) => languageEntry(e.model.language))],
          translations: Object.fromEntries(extra.map((e) => [e.model.language, e.data])),
        };

  const [styleHash, scriptHash] = await Promise.all([sha256Base64(style), sha256Base64(script)]);
  const templates = extra
    .map((e) => `<template id="wt-lang-${escapeHtml(e.model.language)}" lang="${escapeHtml(e.model.language)}">${e.page}</template>`)
    .join("");
  return (
    `<!DOCTYPE html><html lang="${escapeHtml(main.language)}"><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="${escapeHtml(contentPolicy(styleHash, scriptHash))}">` +
    `<meta name="viewport" content="width=device-width, initial-scale=1"><meta name="generator" content="Pavix">` +
    `<title>${oneLine(escapeHtml(main.title))}</title><style>${style}</style></head><body>` +
    `<div id="static" class="wt-static">${page}</div><div id="player" class="wt-player" hidden></div>${templates}` +
    `<script type="application/json" id="guide-data">${scriptJson(fullData)}</script><script>${script}</script></body></html>`
  );
}
