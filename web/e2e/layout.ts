// Layout facts the browser checks share.
import type { Locator, Page } from "@playwright/test";

// Whether an element's shown children stand in one row (their middles on one line).
export const oneRow = (row: Locator) =>
  row.evaluate((element) => {
    const middles = [...element.children]
      .filter((child) => child.checkVisibility() && child.getBoundingClientRect().width > 0)
      .map((child) => child.getBoundingClientRect())
      .map((box) => box.top + box.height / 2);
    return Math.max(...middles) - Math.min(...middles) < 4;
  });

// The editor's header: whether its controls stand in one row, and how wide the title box is.
export const editorHeader = async (page: Page) => {
  const header = page.locator(".editor-header");
  return { oneRow: await oneRow(header), title: await header.locator("input").first().evaluate((input) => input.getBoundingClientRect().width) };
};

// What keeps the window's layout from fitting, measured in the page in one
// pass, each a line naming the element:
// - a box that scrolls sideways (the page itself, or any container whose
//   content is wider than it and whose overflow scrolls), unless it scrolls
//   only sideways, as a strip meant to;
// - a control that lies beyond the window, or is cut by a box that clips it,
//   where no scrolling brings it into sight (a control in a scrolling box is
//   in reach when that box is);
// - a control that lies under another element at its centre, among the
//   controls of the topmost dialog when one is open (a screen under its
//   dialog is meant to be covered; an open menu may cover the screen);
// - text cut short (an ellipsis, clamped lines, or clipped by its own box)
//   with no title to read it whole;
// - the focus, put in a dialog as it opens, on a control not wholly in sight
//   (below the dialog's visible part, say), where the user cannot see what
//   a key would act on (outside dialogs the focus stays where the user
//   left it as the window changes size).
// Form fields are left out of the first and last: their text scrolls in them.
export const layoutProblems = (page: Page): Promise<string[]> =>
  page.evaluate(async () => {
    const frame = () => new Promise((done) => requestAnimationFrame(done));
    // Menus are placed, and sizes observed, a few frames after a change:
    // measured once they stood still for a frame.
    const floating = () => JSON.stringify([...document.querySelectorAll("[role='menu'], [role='dialog'], .toast")].map((element) => element.getBoundingClientRect()));
    for (let frames = 0, last = ""; frames < 30; frames++) {
      await frame();
      const now = floating();
      if (now === last) break;
      last = now;
    }
    const problems: string[] = [];
    const root = document.documentElement;
    const view = { width: root.clientWidth, height: root.clientHeight };
    const styles = new Map<Element, CSSStyleDeclaration>();
    const style = (element: Element) => {
      let found = styles.get(element);
      if (!found) styles.set(element, (found = getComputedStyle(element)));
      return found;
    };
    const name = (element: Element) => {
      const label = element.getAttribute("aria-label") ?? element.getAttribute("title") ?? (element.textContent ?? "").trim().replace(/\s+/g, " ");
      const classes = [...element.classList].filter((c) => !/[:[\]/]/.test(c)).slice(0, 2).join(".");
      return `${element.tagName.toLowerCase()}${classes ? `.${classes}` : ""}${label ? ` "${label.slice(0, 40)}"` : ""}`;
    };
    const isField = (element: Element) => element.matches("input, textarea, select, [contenteditable='true'], .ProseMirror");
    const scrolls = (overflow: string) => overflow === "auto" || overflow === "scroll";
    const clips = (overflow: string) => overflow === "hidden" || overflow === "clip";
    const shown = (element: Element) => {
      if (!element.checkVisibility({ opacityProperty: true, visibilityProperty: true })) return false;
      const box = element.getBoundingClientRect();
      return box.width > 1 && box.height > 1;
    };
    const all = [...document.body.querySelectorAll("*")].filter((element) => !(element instanceof SVGElement) || element instanceof SVGSVGElement);

    // Sideways scrolling.
    const page = document.scrollingElement ?? root;
    if (page.scrollWidth > page.clientWidth + 1) problems.push(`the page scrolls sideways by ${page.scrollWidth - page.clientWidth} px`);
    for (const element of all) {
      if (isField(element) || element.scrollWidth <= element.clientWidth + 1) continue;
      const { overflowX, overflowY } = style(element);
      if (scrolls(overflowX) && !clips(overflowY) && shown(element))
        problems.push(`${name(element)} scrolls sideways by ${element.scrollWidth - element.clientWidth} px`);
    }

    // The box that clips an element: its parent, or for a positioned one
    // the box it is placed in; none for one placed in the window.
    const clipParent = (element: Element): Element | null => {
      const position = style(element).position;
      if (position === "fixed") return null;
      let parent = element.parentElement;
      if (position === "absolute") while (parent && parent !== document.body && style(parent).position === "static") parent = parent.parentElement;
      return parent === document.body || parent === root ? null : parent;
    };
    // Why the element is out of reach along one axis, or null.
    const outOfReach = (element: Element, axis: "x" | "y"): string | null => {
      const box = element.getBoundingClientRect();
      const [start, end] = axis === "x" ? [box.left, box.right] : [box.top, box.bottom];
      for (let parent = clipParent(element); parent; parent = clipParent(parent)) {
        const overflow = axis === "x" ? style(parent).overflowX : style(parent).overflowY;
        if (scrolls(overflow)) return outOfReach(parent, axis);
        if (!clips(overflow)) continue;
        const outer = parent.getBoundingClientRect();
        const [from, to] = axis === "x" ? [outer.left, outer.right] : [outer.top, outer.bottom];
        if (start < from - 1 || end > to + 1) return `cut by ${name(parent)}`;
      }
      const size = axis === "x" ? view.width : view.height;
      const pageScrolls = axis === "y" && page.scrollHeight > page.clientHeight + 1;
      if (!pageScrolls && (start < -1 || end > size + 1)) return `beyond the window (${Math.round(start)} to ${Math.round(end)} of ${size} px ${axis === "x" ? "wide" : "high"})`;
      return null;
    };
    // The part of the element in sight: inside the window and every box that clips or scrolls it.
    const inSight = (element: Element) => {
      const box = element.getBoundingClientRect();
      let [left, top, right, bottom] = [Math.max(box.left, 0), Math.max(box.top, 0), Math.min(box.right, view.width), Math.min(box.bottom, view.height)];
      for (let parent = clipParent(element); parent; parent = clipParent(parent)) {
        const { overflowX, overflowY } = style(parent);
        const outer = parent.getBoundingClientRect();
        if (overflowX !== "visible") [left, right] = [Math.max(left, outer.left), Math.min(right, outer.right)];
        if (overflowY !== "visible") [top, bottom] = [Math.max(top, outer.top), Math.min(bottom, outer.bottom)];
      }
      return right - left >= 2 && bottom - top >= 2 ? { x: (left + right) / 2, y: (top + bottom) / 2 } : null;
    };

    // The controls of the topmost layer.
    const CONTROLS =
      "button, a[href], input:not([type='hidden']), select, textarea, summary, [role='button'], [role='menuitem'], [role='menuitemradio'], [role='menuitemcheckbox'], [role='tab'], [role='switch'], [role='checkbox'], [role='radio'], [contenteditable='true']";
    const dialogs = [...document.querySelectorAll("[role='dialog'], [role='alertdialog']")].filter(shown);
    const layer = dialogs[dialogs.length - 1];
    const overlays = "[role='menu'], .toast-region";
    const controls = [...document.body.querySelectorAll(CONTROLS)].filter(
      (control) => shown(control) && (!layer || layer.contains(control) || control.closest(overlays) !== null),
    );
    for (const control of controls) {
      const problem = outOfReach(control, "x") ?? outOfReach(control, "y");
      if (problem) {
        problems.push(`${name(control)} is ${problem}`);
        continue;
      }
      const point = inSight(control);
      if (!point || style(control).pointerEvents === "none") continue;
      const hit = document.elementFromPoint(point.x, point.y);
      if (!hit || control.contains(hit)) continue;
      if (control instanceof HTMLInputElement && [...(control.labels ?? [])].some((label) => label.contains(hit))) continue;
      // An open menu may lie over the screen it opened from.
      if (hit.closest("[role='menu']") && !control.closest(overlays)) continue;
      problems.push(`${name(control)} lies under ${name(hit)}`);
    }

    // The focus in the dialog out of sight.
    const focused = document.activeElement;
    if (focused && layer?.contains(focused) && shown(focused)) {
      const box = focused.getBoundingClientRect();
      let [top, bottom, left, right] = [0, view.height, 0, view.width];
      for (let parent = clipParent(focused); parent; parent = clipParent(parent)) {
        const { overflowX, overflowY } = style(parent);
        const outer = parent.getBoundingClientRect();
        if (overflowX !== "visible") [left, right] = [Math.max(left, outer.left), Math.min(right, outer.right)];
        if (overflowY !== "visible") [top, bottom] = [Math.max(top, outer.top), Math.min(bottom, outer.bottom)];
      }
      // Not wholly in sight, where it could be.
      const fits = box.height <= bottom - top && box.width <= right - left;
      if (fits && (box.top < top - 1 || box.bottom > bottom + 1 || box.left < left - 1 || box.right > right + 1)) problems.push(`the focused ${name(focused)} is out of sight`);
    }

    // Text cut short with no title.
    for (const element of all) {
      if (isField(element) || !shown(element)) continue;
      const { textOverflow, overflowX, overflowY, webkitLineClamp } = style(element);
      const ownText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && (node.textContent ?? "").trim() !== "");
      const clamped = webkitLineClamp !== "none" && webkitLineClamp !== "" && element.scrollHeight > element.clientHeight + 1;
      const cut = (textOverflow === "ellipsis" || (ownText && clips(overflowX))) && element.scrollWidth > element.clientWidth + 1;
      const cutBelow = ownText && clips(overflowY) && element.scrollHeight > element.clientHeight + 1;
      if ((clamped || cut || cutBelow) && !element.closest("[title]:not([title=''])")) problems.push(`${name(element)} is cut with no title`);
    }
    return problems;
  });

// The words of the elements' texts that break across lines (a line break
// inside a word, hyphenated or not), each with the element's text.
export const brokenWords = (elements: Locator): Promise<string[]> =>
  elements.evaluateAll((all) =>
    all.flatMap((element) => {
      const broken: string[] = [];
      for (const node of element.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE) continue;
        const text = node.textContent ?? "";
        for (const word of text.matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(node, word.index);
          range.setEnd(node, word.index + word[0].length);
          const lines = new Set([...range.getClientRects()].filter((box) => box.width > 0).map((box) => Math.round(box.top)));
          if (lines.size > 1) broken.push(`"${word[0]}" in "${text.trim()}"`);
        }
      }
      return broken;
    }),
  );

// The controls of the page whose part in sight (inside the window and every
// box that clips them) meets the element's box: those it covers anywhere,
// not only at their middle.
export const controlsUnder = (element: Locator): Promise<string[]> =>
  element.evaluate((over) => {
    const cover = over.getBoundingClientRect();
    const found: string[] = [];
    for (const control of document.body.querySelectorAll("button, a[href], input:not([type='hidden']), select, textarea, [role='button']")) {
      if (over.contains(control) || !control.checkVisibility({ visibilityProperty: true })) continue;
      const box = control.getBoundingClientRect();
      let [left, top, right, bottom] = [Math.max(box.left, 0), Math.max(box.top, 0), Math.min(box.right, innerWidth), Math.min(box.bottom, innerHeight)];
      for (let parent = control.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
        const { overflowX, overflowY } = getComputedStyle(parent);
        const outer = parent.getBoundingClientRect();
        if (overflowX !== "visible") [left, right] = [Math.max(left, outer.left), Math.min(right, outer.right)];
        if (overflowY !== "visible") [top, bottom] = [Math.max(top, outer.top), Math.min(bottom, outer.bottom)];
      }
      if (right - left < 1 || bottom - top < 1) continue;
      if (left < cover.right && right > cover.left && top < cover.bottom && bottom > cover.top)
        found.push(`${control.tagName.toLowerCase()} "${(control.getAttribute("aria-label") ?? control.textContent ?? "").trim().slice(0, 40)}"`);
    }
    return found;
  });
