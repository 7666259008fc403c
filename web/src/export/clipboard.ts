// The guide on the clipboard: HTML with its look inline, for mail, chat and
// web editors, and plain text with the numbered steps and their code.
import { headingFont, logoDataUrl } from "./brand";
import { calloutLabel, currentWords, documentWords, withDocumentLanguage } from "./documentWords";
import { escapeHtml, inlineCalloutLook, richTextHtml } from "./html";
import type { ExportBlock, ExportModel, ExportStep } from "./model";
import { blockCalloutKind, CALLOUT_STYLES, EXPORT_PALETTE, MONO_STACK } from "./palette";

const PICTURE_WIDTH = 640;

const inModelLanguage = <T>(model: ExportModel, action: () => T): T =>
  withDocumentLanguage(documentWords(model.language), action);

export function clipboardHtml(model: ExportModel): string {
  return inModelLanguage(model, () => {
    const words = currentWords();
    const { brand } = model;
    const primary = escapeHtml(brand.primary);
    const h2 = (text: string) => `<h2 style="color:${primary}">${escapeHtml(text)}</h2>`;
    const rich = (node: Parameters<typeof richTextHtml>[0]) => richTextHtml(node, inlineCalloutLook);
    const out: string[] = [];
    if (brand.coverLogo) {
      out.push(`<p><img height="40" src="${escapeHtml(logoDataUrl(brand.coverLogo))}" alt="${escapeHtml(brand.name)}"></p>`);
    }
    out.push(`<h1 style="color:${primary};font-family:'${headingFont(brand)}',sans-serif">${escapeHtml(model.title)}</h1>`);
    if (model.description !== "") out.push(`<p>${escapeHtml(model.description)}</p>`);
    const meta = words.coverParts(model.stepCount, model.minutes, model.date);
    if (model.preparedBy !== "") meta.push(words.preparedBy(model.preparedBy));
    out.push(`<p style="color:${EXPORT_PALETTE.muted}">${escapeHtml(meta.join(" · "))}</p>`);
    if (model.intro) out.push(h2(words.beforeYouStart), rich(model.intro));

    let listOpen = false;
    const step = (item: ExportStep) => {
      if (!listOpen) out.push(`<ol start="${item.number}">`);
      listOpen = true;
      out.push(`<li><p><strong>${escapeHtml(item.text)}</strong></p>`);
      if (item.code) {
        const style =
          `font-family:${MONO_STACK};background:${EXPORT_PALETTE.codePaper};border:1px solid ${EXPORT_PALETTE.codeRule};` +
          "border-radius:6px;padding:8px 10px;white-space:pre-wrap";
        out.push(`<pre style="${escapeHtml(style)}">${escapeHtml(item.code.text)}</pre>`);
      }
      if (item.image) {
        const width = Math.min(PICTURE_WIDTH, item.image.width);
        const style = `max-width:100%;border:1px solid ${EXPORT_PALETTE.line};border-radius:6px`;
        out.push(
          `<p><img src="${escapeHtml(item.image.dataUrl)}" alt="${escapeHtml(item.altText)}" width="${width}" style="${style}"></p>`,
        );
      }
      out.push(rich(item.notes), "</li>");
    };
    const block = (item: ExportBlock) => {
      if (listOpen) out.push("</ol>");
      listOpen = false;
      if (item.type === "header") {
        out.push(h2(item.heading));
      } else if (item.type === "text") {
        out.push(`<div style="border-left:4px solid ${escapeHtml(brand.accent)};padding:6px 12px;margin:12px 0">`);
        if (item.heading.trim() !== "") out.push(`<p><strong>${escapeHtml(item.heading)}</strong></p>`);
        out.push(rich(item.body), "</div>");
      } else {
        const kind = blockCalloutKind(item.type) ?? "note";
        const s = CALLOUT_STYLES[kind];
        const label = calloutLabel(item.heading, kind);
        out.push(
          `<div style="border-left:4px solid ${s.bar};background:${s.fill};padding:6px 12px;margin:12px 0">` +
            `<p><strong style="color:${s.ink}">${escapeHtml(`${s.symbol} ${label}`)}</strong></p>`,
          rich(item.body),
          "</div>",
        );
      }
    };
    for (const item of model.items) {
      if (item.kind === "step") step(item);
      else block(item);
    }
    if (listOpen) out.push("</ol>");
    if (model.outro) out.push(h2(words.youreDone), rich(model.outro));
    if (model.madeWith) {
      out.push(
        `<p style="color:${EXPORT_PALETTE.faint};font-size:small">` +
          `<a href="${escapeHtml(words.madeWithUrl)}" style="color:inherit">${escapeHtml(words.madeWith)}</a></p>`,
      );
    }
    return out.join("");
  });
}

export function clipboardText(model: ExportModel): string {
  const lines = [model.title, ""];
  for (const item of model.items) {
    if (item.kind === "step") {
      lines.push(`${item.number}. ${item.text}`);
      if (item.code) lines.push(...item.code.text.split("\n").map((line) => `    ${line}`));
    } else if (item.heading.trim() !== "") {
      lines.push("", item.heading);
    }
  }
  return lines.join("\n");
}

// Puts the guide's HTML and text on the clipboard as one item, as they stand.
// A copy event carries them untouched; the asynchronous clipboard would first
// parse the HTML in this page, whose content policy refuses inline styles, so
// every style of the guide would be logged as refused there (though kept in
// the copy). The asynchronous clipboard is used only where the page cannot
// raise a copy event.
export async function writeRichClipboard(html: string, text: string): Promise<void> {
  let carried = false;
  const onCopy = (event: ClipboardEvent) => {
    if (!event.clipboardData) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    event.clipboardData.setData("text/html", html);
    event.clipboardData.setData("text/plain", text);
    carried = true;
  };
  document.addEventListener("copy", onCopy, true);
  try {
    carried = typeof document.execCommand === "function" && document.execCommand("copy") && carried;
  } finally {
    document.removeEventListener("copy", onCopy, true);
  }
  if (carried) return;
  await navigator.clipboard.write([
    new ClipboardItem({ "text/html": new Blob([html], { type: "text/html" }), "text/plain": new Blob([text], { type: "text/plain" }) }),
  ]);
}
