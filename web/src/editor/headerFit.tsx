// The editor's header keeps one row and room for the guide's title: when its
// controls do not fit beside a title box of 16 rem, the header first hides
// the words it can do without ("Showing", a plain save status), then shows
// its secondary buttons as icons, and only then wraps. The step reached is
// the header's `data-fit` ("full", "short", "icons", "wrap"), which its parts
// follow through the `group/header` variants. It is found again whenever the
// window's width or anything in the header changes (a button that comes, a
// label that grows), before the change is drawn.
import { useLayoutEffect, type ReactNode, type RefObject } from "react";

import { Icon, type IconName } from "../ui/Icon";

export const HEADER_FITS = ["full", "short", "icons", "wrap"] as const;

// Tries each step in turn and keeps the first under which nothing sticks out.
export function fitHeader(header: HTMLElement): void {
  for (const fit of HEADER_FITS) {
    header.dataset.fit = fit;
    if (fit === "wrap" || header.scrollWidth <= header.clientWidth + 1) return;
  }
}

export function useHeaderFit(header: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const element = header.current;
    if (!element) return;
    const fit = () => fitHeader(element);
    fit();
    // The width comes from the header's parent, whose size the header's own
    // steps never change (watching the header itself would see its height
    // change while it is being fitted).
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(fit);
    if (element.parentElement) resized?.observe(element.parentElement);
    const changed = typeof MutationObserver === "undefined" ? null : new MutationObserver(fit);
    changed?.observe(element, { childList: true, subtree: true, characterData: true });
    return () => {
      resized?.disconnect();
      changed?.disconnect();
    };
  }, [header]);
}

// A header button's words, which give way to its icon when the header is short
// of room; the words stay for screen readers.
export function HeaderLabel({ icon, children }: { icon: IconName; children: ReactNode }) {
  return (
    <>
      <span className="hidden group-data-[fit=icons]/header:contents group-data-[fit=wrap]/header:contents">
        <Icon name={icon} size={16} />
      </span>
      <span className="group-data-[fit=icons]/header:sr-only group-data-[fit=wrap]/header:sr-only">{children}</span>
    </>
  );
}

// What is shown only while the header has room for words it can do without.
export const headerSpare = "group-data-[fit=short]/header:sr-only group-data-[fit=icons]/header:sr-only group-data-[fit=wrap]/header:sr-only";
