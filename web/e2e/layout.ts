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
