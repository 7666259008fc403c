// Rows that keep one line by giving up words. The editor's header keeps one
// row and room for the guide's title: when its controls do not fit beside a
// title box of 16 rem, the header first hides the words it can do without
// ("Showing", a plain save status), then shows its secondary buttons as
// icons, and only then wraps. The step reached is the header's `data-fit`
// ("full", "short", "icons", "wrap"), which its parts follow through the
// `group/header` variants. It is found again whenever the window's width or
// anything in the header changes (a button that comes, a label that grows),
// before the change is drawn. The step panel's bar does the same with its
// buttons (`STEP_BAR_FITS`, the `group/bar` variants).
import { useLayoutEffect, type ReactNode, type RefObject } from "react";

import { Icon, type IconName } from "../ui/Icon";

export const HEADER_FITS = ["full", "short", "icons", "wrap"] as const;

// Tries each fit in turn and keeps the first under which nothing sticks out;
// the last one is taken whatever it gives.
export function fitRow(row: HTMLElement, fits: readonly string[]): void {
  for (const [index, fit] of fits.entries()) {
    row.dataset.fit = fit;
    if (index === fits.length - 1 || row.scrollWidth <= row.clientWidth + 1) return;
  }
}

// Fits the row now and again whenever its width or anything in it changes.
export function useRowFit(row: RefObject<HTMLElement | null>, fits: readonly string[]): void {
  useLayoutEffect(() => {
    const element = row.current;
    if (!element) return;
    const fit = () => fitRow(element, fits);
    fit();
    // The width comes from the row's parent, whose size the row's own
    // steps never change (watching the row itself would see its height
    // change while it is being fitted).
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(fit);
    if (element.parentElement) resized?.observe(element.parentElement);
    const changed = typeof MutationObserver === "undefined" ? null : new MutationObserver(fit);
    changed?.observe(element, { childList: true, subtree: true, characterData: true });
    return () => {
      resized?.disconnect();
      changed?.disconnect();
    };
  }, [row, fits]);
}

export const useHeaderFit = (header: RefObject<HTMLElement | null>) => useRowFit(header, HEADER_FITS);

// What is shown only while the header has room for words it can do without.
export const headerSpare = "group-data-[fit=short]/header:sr-only group-data-[fit=icons]/header:sr-only group-data-[fit=wrap]/header:sr-only";

export const STEP_BAR_FITS = ["full", "icons", "wrap"] as const;

// A button's words in a fitted row, which give way to its icon when the row
// is short of room; the words stay for screen readers. (The variants are
// spelt out per row for the style sheet's build to find.)
const LABEL_LOOKS = {
  header: {
    icon: "hidden group-data-[fit=icons]/header:contents group-data-[fit=wrap]/header:contents",
    words: "group-data-[fit=icons]/header:sr-only group-data-[fit=wrap]/header:sr-only",
  },
  bar: {
    icon: "hidden group-data-[fit=icons]/bar:contents group-data-[fit=wrap]/bar:contents",
    words: "group-data-[fit=icons]/bar:sr-only group-data-[fit=wrap]/bar:sr-only",
  },
};

function FitLabel({ row, icon, children }: { row: keyof typeof LABEL_LOOKS; icon: IconName; children: ReactNode }) {
  const looks = LABEL_LOOKS[row];
  return (
    <>
      <span className={looks.icon}>
        <Icon name={icon} size={16} />
      </span>
      <span className={looks.words}>{children}</span>
    </>
  );
}

export const HeaderLabel = (props: { icon: IconName; children: ReactNode }) => <FitLabel row="header" {...props} />;
export const StepBarLabel = (props: { icon: IconName; children: ReactNode }) => <FitLabel row="bar" {...props} />;
