// Layout facts the browser checks share.
import type { Page } from "@playwright/test";

// The editor's header: whether its controls stand in one row (their middles
// on one line), and how wide the title box is.
export const editorHeader = (page: Page) =>
  page.locator(".editor-header").evaluate((header) => {
    const middles = [...header.children]
      .filter((child) => child.checkVisibility() && child.getBoundingClientRect().width > 0)
      .map((child) => child.getBoundingClientRect())
      .map((box) => box.top + box.height / 2);
    return { oneRow: Math.max(...middles) - Math.min(...middles) < 4, title: header.querySelector("input")!.getBoundingClientRect().width };
  });
