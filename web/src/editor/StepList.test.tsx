// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { step } from "../wording/testRecords";
import { PictureCache } from "./pictureCache";
import { StepList, type RowPictures } from "./StepList";

const translation = new Translation(() => null);

// An intersection observer whose rows are in view when the test says so.
class FakeObserver {
  static all: FakeObserver[] = [];
  readonly rows = new Set<Element>();
  constructor(private readonly told: IntersectionObserverCallback) {
    FakeObserver.all.push(this);
  }
  observe(row: Element) {
    this.rows.add(row);
  }
  unobserve(row: Element) {
    this.rows.delete(row);
  }
  disconnect() {
    this.rows.clear();
  }
  show(isInView: (row: Element) => boolean) {
    const entries = [...this.rows].map((target) => ({ target, isIntersecting: isInView(target) }) as IntersectionObserverEntry);
    act(() => this.told(entries, this as unknown as IntersectionObserver));
  }
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  FakeObserver.all = [];
});

const settle = () => act(async () => new Promise((done) => setTimeout(done, 20)));

describe("the step list's thumbnails", () => {
  // Every row asking at once would load a long guide's pictures through a
  // cache that keeps fewer, each load pushing out another row's, for ever.
  it("are asked for only while their rows are in view, and let go when the rows leave", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const count = 40;
    const steps = Array.from({ length: count }, (_, i) =>
      step({ id: `s${i}`, sortKey: `a${String(i).padStart(4, "0")}`, media: { id: `m${i}`, width: 8, height: 6, scale: 1, captureRect: null } }),
    );
    const cache = new PictureCache();
    const loadImage = vi.fn((mediaId: string) => Promise.resolve(`data:image/png;base64,AA#${mediaId}`));
    const pictures: RowPictures = { cached: (id) => cache.get(id, true), load: (id) => cache.load({ loadImage }, id, true) };
    const { container } = render(
      <I18nextProvider i18n={translation.i18n}>
        <StepList
          steps={steps}
          selection={{ ids: [], anchor: null, current: "s0", part: "details" }}
          group={[]}
          readOnly={false}
          pictures={pictures}
          onPick={() => undefined}
          onPart={() => undefined}
          menuOf={() => []}
          groupEntries={[]}
          onClearGroup={() => undefined}
          onMove={() => undefined}
          onDragging={() => undefined}
        />
      </I18nextProvider>,
    );
    const observer = FakeObserver.all[0]!;
    const rowIndex = (row: Element) => Number(row.getAttribute("data-step")!.slice(1));
    const thumbnails = () => [...container.querySelectorAll("img.step-thumb")].map((img) => img.getAttribute("src"));

    await settle();
    expect(loadImage).not.toHaveBeenCalled();

    observer.show((row) => rowIndex(row) < 12);
    await settle();
    await settle();
    expect(loadImage).toHaveBeenCalledTimes(12);
    expect(thumbnails()).toHaveLength(12);
    expect(thumbnails()[11]).toBe("data:image/png;base64,AA#m11");

    // Scrolled to the end: the rows that left let their pictures go.
    observer.show((row) => rowIndex(row) >= count - 12);
    await settle();
    await settle();
    expect(loadImage).toHaveBeenCalledTimes(24);
    expect(thumbnails()).toEqual(Array.from({ length: 12 }, (_, i) => `data:image/png;base64,AA#m${count - 12 + i}`));
  });
});
