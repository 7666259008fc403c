// The walkthrough page's style sheet: the font faces, the brand's colours
// and fonts as custom properties, the static page, the player and print.
// Everything is reached through classes: the page's policy allows no style
// attributes.
import { BODY_FALLBACK, HEADING_FALLBACK } from "../../settings/brandProfile";
import { documentFont, type ExportBrand } from "../brand";
import { CALLOUT_STYLES, calloutIconSvg, EXPORT_PALETTE, MONO_STACK } from "../palette";
import { toBase64 } from "../../shell/base64";

// The built-in faces as data URLs of WOFF2 (or WOFF) fonts; a face that is
// missing or not such a data URL is left out.
export type WalkthroughFonts = { headingBold: string | null; bodyRegular: string | null; bodyBold: string | null };

export const PLAYER_TIMING: Record<string, string> = {
  fade: "320ms",
  cameraDelay: "120ms",
  camera: "650ms",
  cameraEase: "cubic-bezier(0.45, 0, 0.2, 1)",
  glide: "450ms",
  glideEase: "cubic-bezier(0.22, 1, 0.36, 1)",
  pressDelay: "420ms",
  press: "180ms",
  ripple: "650ms",
  drawDelay: "520ms",
  draw: "300ms",
  marksDelay: "820ms",
  marks: "220ms",
  card: "340ms",
  cardEase: "cubic-bezier(0.34, 1.4, 0.64, 1)",
};

const FONT_DATA = /^data:font\/(woff2?);base64,[A-Za-z0-9+/]+=*$/;

export function fontFaces(fonts: WalkthroughFonts): string {
  const faces: [string, number, string | null][] = [
    ["Jost", 700, fonts.headingBold],
    ["Inter", 400, fonts.bodyRegular],
    ["Inter", 700, fonts.bodyBold],
  ];
  return faces
    .map(([family, weight, data]) => {
      const match = data ? FONT_DATA.exec(data) : null;
      if (!match) return "";
      return `@font-face{font-family:"${family}";font-weight:${weight};font-style:normal;font-display:swap;src:url(${data}) format("${match[1]}")}`;
    })
    .join("");
}

const HEX = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;
const colour = (value: string | null | undefined, fallback: string) => (value && HEX.test(value) ? value : fallback);
const kebab = (name: string) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
const svgData = (svg: string) => `url("data:image/svg+xml;base64,${toBase64(new TextEncoder().encode(svg))}")`;

const POINTER_SVG =
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 2l0 17l4.6-4.3l3 6.6l3-1.4l-3-6.4l6.4-.3z" ` +
  `fill="#fff" stroke="#111" stroke-width="1.4" stroke-linejoin="round"/></svg>`;

export function customProperties(brand: ExportBrand): string {
  const p = EXPORT_PALETTE;
  const timing = Object.entries(PLAYER_TIMING)
    .map(([name, value]) => `--wt-${kebab(name)}:${value};`)
    .join("");
  return (
    `:root{--wt-primary:${colour(brand.primary, "#0E2542")};--wt-accent:${colour(brand.accent, "#1E6EBC")};` +
    `--wt-highlight:${colour(brand.highlight, "#B42318")};--wt-ink:#1B2533;--wt-muted:${p.muted};--wt-line:${p.line};` +
    `--wt-bg:#F5F7FA;--wt-card:#FFFFFF;` +
    `--wt-heading-font:"${documentFont(brand.headingFont, HEADING_FALLBACK)}","Jost","Segoe UI",sans-serif;` +
    `--wt-body-font:"${documentFont(brand.bodyFont, BODY_FALLBACK)}","Inter","Segoe UI",system-ui,sans-serif;${timing}}`
  );
}

function calloutRules(): string {
  return Object.entries(CALLOUT_STYLES)
    .map(
      ([kind, s]) =>
        `.wt-callout-${kind}{border-left:4px solid ${s.bar};background:${s.fill}}` +
        `.wt-callout-${kind} .wt-callout-label,.wt-callout-${kind}>h3{color:${s.ink}}` +
        `.wt-callout-${kind} .wt-callout-label::before,.wt-callout-${kind}>h3::before{-webkit-mask-image:${svgData(calloutIconSvg(kind as keyof typeof CALLOUT_STYLES, "#000"))};mask-image:${svgData(calloutIconSvg(kind as keyof typeof CALLOUT_STYLES, "#000"))}}`,
    )
    .join("");
}

const MARK_COLOURS: Record<string, string> = { red: "#D92D20", amber: "#DC8A00", green: "#1E8A4C", black: "#101828", white: "#FFFFFF" };

function markRules(): string {
  return Object.entries(MARK_COLOURS)
    .map(([name, value]) => `.wt-c-${name}{--wt-mark:${value}}`)
    .join("");
}

export function walkthroughStyle(brand: ExportBrand, fonts: WalkthroughFonts): string {
  const p = EXPORT_PALETTE;
  const t = (name: string) => `var(--wt-${kebab(name)})`;
  return (
    fontFaces(fonts) +
    customProperties(brand) +
    // base
    `*,*::before,*::after{box-sizing:border-box}` +
    `body{margin:0;background:var(--wt-bg);color:var(--wt-ink);font:16px/1.5 var(--wt-body-font)}` +
    `h1,h2,h3,h4{font-family:var(--wt-heading-font);color:var(--wt-primary);line-height:1.25;margin:0 0 .5em}` +
    `a{color:var(--wt-accent)}[hidden]{display:none!important}` +
    `:focus-visible{outline:3px solid var(--wt-accent);outline-offset:2px}` +
    `.wt-sr{position:absolute;width:1px;height:1px;padding:0;margin:-1px;overflow:hidden;clip:rect(0,0,0,0);white-space:nowrap;border:0}` +
    // buttons and selects
    `button,select{font:600 14px var(--wt-body-font);color:var(--wt-primary);background:#fff;border:1px solid var(--wt-line);border-radius:8px;padding:7px 14px;min-height:36px;cursor:pointer}` +
    `button:hover,select:hover{border-color:var(--wt-accent)}` +
    `button[aria-pressed="true"]{background:var(--wt-primary);color:#fff}` +
    `button:disabled{opacity:.45;cursor:default}` +
    `.wt-primary{background:var(--wt-primary);color:#fff}` +
    // step number and logo
    `.wt-number{display:inline-flex;align-items:center;justify-content:center;flex:none;width:34px;height:34px;border-radius:50%;background:var(--wt-primary);color:#fff;font:700 15px var(--wt-heading-font)}` +
    `.wt-logo{height:32px;width:auto}` +
    // player layout
    `.wt-player{display:grid;grid-template-rows:auto 1fr auto auto;height:100vh;height:100dvh;overflow:hidden}` +
    `.wt-head{display:flex;flex-wrap:wrap;align-items:center;gap:14px;padding:10px 20px;background:#fff;border-bottom:1px solid var(--wt-line)}` +
    `.wt-title{flex:1 1 10em;min-width:10em;font:700 17px var(--wt-heading-font);color:var(--wt-primary);margin:0}` +
    `.wt-tools{display:flex;gap:8px;align-items:center}` +
    `.wt-main{display:grid;grid-template-columns:1fr 360px;gap:20px;padding:20px;align-items:center;min-height:0}` +
    `.wt-player.wt-no-picture .wt-main{grid-template-columns:1fr}` +
    `.wt-player.wt-no-picture .wt-stage{display:none}` +
    `.wt-player.wt-no-picture .wt-card{max-width:680px;width:100%;justify-self:center}` +
    // stage
    `.wt-stage{container-type:size;display:flex;align-items:center;justify-content:center;height:100%;min-height:0;touch-action:pan-y}` +
    `.wt-frame{--wt-ratio:1.6;position:relative;width:min(100%,calc((100vh - 280px)*var(--wt-ratio)));aspect-ratio:var(--wt-ratio);border-radius:10px;overflow:hidden;background:#fff;box-shadow:0 6px 24px rgba(14,37,66,.14)}` +
    `@supports (width:1cqh){.wt-frame{width:min(100cqw,100cqh*var(--wt-ratio))}}` +
    `.wt-camera{position:absolute;inset:0;transform-origin:0 0}` +
    `.wt-camera.wt-moving{transition:transform ${t("camera")} ${t("cameraEase")} ${t("cameraDelay")}}` +
    `.wt-camera>img{position:absolute;inset:0;width:100%;height:100%;object-fit:contain}` +
    `.wt-marks{position:absolute;inset:0;pointer-events:none}.wt-marks>svg{width:100%;height:100%}` +
    `.wt-frame.wt-fade{animation:wt-fade ${t("fade")} ease-out}` +
    `@keyframes wt-fade{from{opacity:0}to{opacity:1}}` +
    // pointer and ripple
    `.wt-pointer{position:absolute;width:24px;height:24px;margin:-2px 0 0 -3px;background:${svgData(POINTER_SVG)} no-repeat;filter:drop-shadow(0 1px 2px rgba(0,0,0,.35));opacity:0;pointer-events:none;transition:opacity ${t("fade")},left ${t("glide")} ${t("glideEase")},top ${t("glide")} ${t("glideEase")}}` +
    `.wt-pointer.wt-shown{opacity:1}` +
    `.wt-pointer.wt-press{animation:wt-press ${t("press")} ease-in-out ${t("pressDelay")}}` +
    `@keyframes wt-press{50%{transform:scale(.9)}}` +
    `.wt-ripple{position:absolute;width:56px;height:56px;margin:-28px 0 0 -28px;border-radius:50%;border:3px solid var(--wt-highlight);opacity:0;pointer-events:none}` +
    `.wt-ripple.wt-play{animation:wt-ripple ${t("ripple")} ease-out ${t("pressDelay")} both}` +
    `@keyframes wt-ripple{from{transform:scale(.2);opacity:.9}to{transform:scale(2.2);opacity:0}}` +
    // marks
    `.wt-overlay{position:absolute;inset:0;width:100%;height:100%;pointer-events:none}` +
    `.wt-overlay .wt-highlight{fill:none;stroke:var(--wt-highlight)}` +
    `.wt-overlay .wt-box,.wt-overlay .wt-arrow line{fill:none;stroke:var(--wt-mark,var(--wt-accent));stroke-linecap:round;stroke-linejoin:round}` +
    `.wt-overlay .wt-arrow polygon{fill:var(--wt-mark,var(--wt-accent))}` +
    `.wt-overlay .wt-label rect{fill:#fff;stroke:var(--wt-mark,var(--wt-accent))}` +
    `.wt-overlay .wt-label text{fill:var(--wt-primary);font-family:var(--wt-body-font);font-weight:600;dominant-baseline:central}` +
    `.wt-overlay .wt-c-white rect{fill:#101828}.wt-overlay .wt-c-white text{fill:#fff}` +
    markRules() +
    `.wt-marks.wt-draw .wt-highlight{stroke-dasharray:100;animation:wt-trace ${t("draw")} ease-out ${t("drawDelay")} both}` +
    `@keyframes wt-trace{from{stroke-dashoffset:100}to{stroke-dashoffset:0}}` +
    `.wt-marks.wt-draw .wt-later{animation:wt-fade ${t("marks")} ease-out ${t("marksDelay")} both}` +
    // card
    `.wt-card{background:var(--wt-card);border:1px solid var(--wt-line);border-radius:12px;padding:22px;max-height:100%;overflow:auto;box-shadow:0 2px 10px rgba(14,37,66,.06)}` +
    `.wt-card.wt-enter{animation:wt-rise ${t("card")} ${t("cardEase")}}` +
    `@keyframes wt-rise{from{transform:translateY(8px) scale(.98);opacity:0}}` +
    `.wt-card h2{font-size:26px}` +
    `.wt-card-step{display:flex;gap:12px;align-items:flex-start;margin-bottom:12px}` +
    `.wt-card .wt-card-text{font:700 19px/1.35 var(--wt-body-font);color:var(--wt-ink);margin:0}` +
    `.wt-card .wt-notes{background:var(--wt-bg);border-radius:8px;padding:12px 14px}` +
    `.wt-card .wt-static-intro{margin-top:16px}.wt-card .wt-static-intro h2{font-size:17px}` +
    `.wt-card-actions{display:flex;gap:10px;margin-top:18px}` +
    `.wt-player.wt-chapter .wt-card{text-align:center;padding:48px 28px}.wt-player.wt-chapter .wt-card h2{font-size:32px}` +
    // motion
    `.wt-motion{display:flex;flex-wrap:wrap;align-items:center;gap:6px;margin:0 0 14px 46px}` +
    `.wt-field{min-width:14ch;min-height:2.2em;padding:6px 10px;border:1px solid var(--wt-line);border-radius:6px;background:#fff;font:15px/1.4 Consolas,"Cascadia Mono",monospace}` +
    `.wt-key{min-width:2.2em;padding:4px 9px;border:1px solid var(--wt-line);border-bottom-width:3px;border-radius:6px;background:#fff;font:600 14px var(--wt-body-font);color:var(--wt-primary);text-align:center;animation:wt-pop 220ms ease-out both}` +
    `@keyframes wt-pop{from{transform:scale(.6);opacity:0}}` +
    `.wt-plus{color:var(--wt-muted)}` +
    `.wt-pill{border-radius:999px;padding:5px 12px;background:var(--wt-bg);border:1px solid var(--wt-line);font-size:14px;color:var(--wt-primary);white-space:nowrap;overflow:hidden;text-overflow:ellipsis;max-width:100%;animation:wt-slide 320ms ease-out ${t("marksDelay")} both}` +
    `@keyframes wt-slide{from{transform:translateX(-12px);opacity:0}}` +
    // typing overlay
    `.wt-typed{position:absolute;color:#1b1f24;font-family:Consolas,"Cascadia Mono",monospace;line-height:1.3;overflow:hidden;animation:wt-fade ${t("marks")} ease-out ${t("drawDelay")} both}` +
    `.wt-typed-field{background:#fff;border-radius:.25em;padding:0 .45em;display:flex;align-items:center;white-space:nowrap}` +
    `.wt-typed-card{margin:.6em;max-height:45%;padding:.45em .7em;background:#fff;border:1px solid var(--wt-line);border-radius:.5em;box-shadow:0 .3em 1em rgba(14,37,66,.18);overflow-wrap:anywhere}` +
    `.wt-typed-beside{margin-left:.3em;transform:translateY(-50%);white-space:nowrap}` +
    `.wt-caret{display:inline-block;width:.09em;height:1.15em;background:currentColor;vertical-align:text-bottom;animation:wt-blink 1s steps(1) infinite}` +
    `@keyframes wt-blink{50%{opacity:0}}` +
    // strip
    `.wt-strip{display:flex;gap:8px;overflow-x:auto;padding:10px 20px;background:#fff;border-top:1px solid var(--wt-line)}` +
    `.wt-thumb{position:relative;flex:none;width:128px;padding:0;border:2px solid var(--wt-line);border-radius:8px}` +
    `.wt-thumb[aria-current="step"]{border-color:var(--wt-primary)}` +
    `.wt-thumb img{display:block;width:100%;aspect-ratio:16/10;object-fit:cover;border-radius:6px}` +
    `.wt-thumb span{position:absolute;top:4px;left:4px;min-width:22px;border-radius:999px;background:var(--wt-primary);color:#fff;font:700 12px var(--wt-body-font)}` +
    // footer
    `.wt-foot{display:flex;align-items:center;gap:16px;padding:12px 20px;background:#fff;border-top:1px solid var(--wt-line)}` +
    `.wt-progress{flex:1;display:flex;flex-direction:column;gap:8px;min-width:0}` +
    `.wt-bar-row{display:flex;align-items:center;gap:8px}` +
    `.wt-bar{flex:1;height:4px;border-radius:2px;background:var(--wt-line);overflow:hidden}` +
    `.wt-fill{height:100%;width:0;background:var(--wt-primary);transition:width .3s}` +
    `.wt-percent{font-size:12px;font-variant-numeric:tabular-nums;color:var(--wt-muted);min-width:5.5em;text-align:right}` +
    `.wt-countdown{height:2px;background:var(--wt-line)}.wt-countdown>div{height:100%;width:0;background:var(--wt-accent)}` +
    `.wt-dots{display:flex;gap:4px;justify-content:center;flex-wrap:wrap}` +
    `.wt-dot{width:24px;height:24px;min-height:24px;padding:0;border:0;background:none;display:flex;align-items:center;justify-content:center}` +
    `.wt-dot::after{content:"";width:8px;height:8px;border-radius:50%;background:var(--wt-line)}` +
    `.wt-dot[aria-current="step"]::after{background:var(--wt-primary);transform:scale(1.35)}` +
    // narrow screens
    `@media (max-width:800px){.wt-main{grid-template-columns:1fr;grid-template-rows:auto 1fr;gap:12px;padding:12px;align-items:start}` +
    `.wt-stage{container-type:normal;height:auto}.wt-frame{width:min(100%,45vh*var(--wt-ratio))}.wt-card{padding:16px}.wt-strip{display:none!important}` +
    `.wt-head,.wt-foot{padding:8px 12px}.wt-head{gap:8px}.wt-title{font-size:15px}` +
    `.wt-tools{width:100%;overflow-x:auto;scrollbar-width:none}.wt-tools::-webkit-scrollbar{display:none}` +
    `.wt-tools button,.wt-tools select{font-size:13px;min-height:32px;padding:5px 10px;flex:none}}` +
    // reduced motion
    `.wt-reduce *,.wt-reduce *::before,.wt-reduce *::after{animation-duration:0s!important;animation-delay:0s!important;transition:none!important}` +
    `@media (prefers-reduced-motion:reduce){*,*::before,*::after{animation-duration:0s!important;animation-delay:0s!important;transition:none!important}}` +
    // static page
    `.wt-static{max-width:880px;margin:0 auto;padding:28px 20px 48px}` +
    `.wt-back{margin-bottom:16px}` +
    `.wt-static-head{margin-bottom:24px}.wt-static-head .wt-logo{display:block;margin-bottom:16px}.wt-static-head h1{font-size:30px}` +
    `.wt-desc{margin:6px 0 0}.wt-meta{color:var(--wt-muted);font-size:14px}` +
    `.wt-static-intro,.wt-static-outro{background:#fff;border:1px solid var(--wt-line);border-radius:12px;padding:18px 20px;margin:20px 0}` +
    `.wt-static-intro h2,.wt-static-outro h2{font-size:17px}` +
    `.wt-steps{list-style:none;margin:0;padding:0;display:flex;flex-direction:column;gap:18px}` +
    `.wt-static-step,.wt-static-block{background:#fff;border:1px solid var(--wt-line);border-radius:12px;padding:18px 20px;break-inside:avoid}` +
    `.wt-step-top{display:flex;gap:12px;align-items:center;margin-bottom:12px}.wt-step-text{margin:0}` +
    `.wt-figure{position:relative;margin:0 0 12px}` +
    `.wt-shot{display:block;width:100%;height:auto;border:1px solid var(--wt-line);border-radius:8px}` +
    `.wt-static-step .wt-notes{background:var(--wt-bg);border-radius:8px;padding:10px 14px}` +
    `.wt-static-block.wt-block-header{background:none;border:0;padding:12px 0 0}` +
    // callouts
    `.wt-callout{padding:6px 12px;margin:8px 0}.wt-static-block.wt-callout{border-left-width:6px}` +
    `.wt-callout-label,.wt-static-block.wt-callout>h3{display:flex;align-items:center;gap:6px}` +
    `.wt-callout-label::before,.wt-static-block.wt-callout>h3::before{content:"";width:1em;height:1em;background:currentColor;-webkit-mask-size:contain;mask-size:contain}` +
    calloutRules() +
    `.wt-made{color:${p.faint};font-size:13px;text-align:center;margin-top:28px}.wt-made a{color:inherit}` +
    // code and output
    `.wt-code{background:${p.codeBackground};border-radius:10px;overflow:hidden;margin:0 0 12px}` +
    `.wt-code-head{display:flex;align-items:center;justify-content:space-between;gap:8px;background:${p.codeHeader};padding:4px 8px 4px 14px;min-height:36px}` +
    `.wt-code-label{color:${p.codeLabel};font-size:12px;font-weight:700;text-transform:uppercase}` +
    `.wt-copy{background:${p.codeCopy};color:#0E2542;border:0;min-height:28px;padding:2px 12px;margin-left:auto}` +
    `.wt-code-text{margin:0;padding:12px 14px;color:${p.codeInk};font:14px/1.6 ${MONO_STACK};white-space:pre;overflow-x:auto}` +
    `.wt-output{border:1px solid var(--wt-line);border-radius:10px;background:#fff;margin:0 0 12px;position:relative}` +
    `.wt-output summary{min-height:44px;display:flex;align-items:center;gap:6px;padding:0 96px 0 14px;cursor:pointer;list-style:none}` +
    `.wt-output summary::-webkit-details-marker{display:none}` +
    `.wt-output summary::before{content:"›";transition:transform .2s}.wt-output details[open] summary::before{transform:rotate(90deg)}` +
    `.wt-output-count{color:var(--wt-muted)}` +
    `.wt-output .wt-copy{position:absolute;top:8px;right:8px;background:var(--wt-accent);color:#fff}` +
    `.wt-output-text{margin:0;padding:10px 14px;font:13px/1.5 ${MONO_STACK};white-space:pre;overflow-x:auto}` +
    // print
    `@media print{body{background:#fff}.wt-player{display:none!important}.wt-static{display:block!important}.wt-static[hidden]{display:block!important}` +
    `.wt-back,.wt-copy{display:none!important}` +
    `.wt-static-step,.wt-static-block,.wt-static-intro,.wt-static-outro,.wt-output{border-color:#ccc}` +
    `.wt-code{background:${p.codePaper};border:1px solid ${p.codeRule}}.wt-code-head{background:${p.codePaper}}` +
    `.wt-code-label,.wt-code-text{color:var(--wt-ink)}.wt-code-text,.wt-output-text{white-space:pre-wrap;overflow-wrap:anywhere}}`
  );
}
