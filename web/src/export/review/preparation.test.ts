import { describe, expect, it } from "vitest";

import type { GuideDocument, StepV1 } from "../../documents/schema";
import type { ScreenWords } from "../../recording/screenWords";
import { editStepText } from "../../editor/edits";
import { commitMarks } from "../../editor/markEdits";
import { defaultMark, marksOf } from "../../editor/marks";
import { BUILT_IN_BRAND, type BrandProfile } from "../../settings/brandProfile";
import type { PictureSource } from "../pictures";
import type { ExportFormat } from "../run/orchestrator";
import { findingsFor } from "./detector";
import { KeptPictures, PicturePreparation, touchedPictures, type PictureRenderer, type PreparationState, type TextReader } from "./preparation";
import { guideDocument } from "../../wording/testRecords";
import { QuickEditSaves } from "./quickEditSaves";
import { click, quickEditLibrary } from "./reviewFixtures";
import { ReviewEdits } from "./reviewEdits";

const otherBrand: BrandProfile = { ...BUILT_IN_BRAND, id: "brand-blue", name: "Blue", primary: "#0000FF" };
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// A picture source, renderer and text reader that answer when told to.
function fakes(
  options: { format?: ExportFormat; failLoads?: Set<string>; reader?: "none" | "fails"; gate?: boolean; kept?: { pictures: KeptPictures; guide: string } } = {},
) {
  const loads: string[] = [];
  const renders: { step: string; type: string; marks: boolean; brand: string; cropW: number | null; boxes: number }[] = [];
  const reads: string[] = [];
  let inFlight = 0;
  let most = 0;
  const waiting: (() => void)[] = [];
  const source: PictureSource = (step) =>
    step.media?.id
      ? {
          key: step.media.id,
          load: async () => {
            loads.push(step.media!.id!);
            if (options.failLoads?.has(step.media!.id!)) throw new Error("gone");
            return `data:image/png;base64,${step.media!.id}`;
          },
        }
      : null;
  const render: PictureRenderer = async (step, from, brand, type, marks) => {
    inFlight += 1;
    most = Math.max(most, inFlight);
    try {
      if (options.gate) await new Promise<void>((resolve) => waiting.push(resolve));
      await from(step)!.load();
      renders.push({ step: step.id, type, marks, brand: brand.name, cropW: step.crop?.w ?? null, boxes: step.annotations.filter((a) => a.type === "box").length });
      return { dataUrl: `data:${brand.name}/${step.id}/${type}`, width: 8, height: 6 };
    } finally {
      inFlight -= 1;
    }
  };
  const reader: TextReader | null =
    options.reader === "none"
      ? null
      : {
          wordsOf: async (step): Promise<ScreenWords> => {
            reads.push(step.id);
            if (options.reader === "fails") return "unavailable";
            return [{ words: [{ text: step.id === "s1" ? "ana@example.com" : "Save", x: 10, y: 10, w: 20, h: 4 }] }];
          },
        };
  const states: PreparationState[] = [];
  const preparation = new PicturePreparation({
    format: options.format ?? "pdf",
    source,
    kept: options.kept,
    render,
    readText: reader,
    findingsOf: (step, words) => findingsFor(step, words, { strength: "standard", safe: [], terms: [] }),
    onChange: (state) => states.push(state),
  });
  const release = async () => {
    while (waiting.length > 0) {
      waiting.splice(0).forEach((resolve) => resolve());
      await settle();
    }
  };
  return { preparation, loads, renders, reads, states, release, most: () => most, waiting };
}

const steps = (n: number, fields: Partial<StepV1> = {}) => Array.from({ length: n }, (_, i) => click(i + 1, fields));

describe("picture preparation", () => {
  it("keeps at most four pictures in flight and loads each picture once", async () => {
    const f = fakes({ gate: true });
    const shared = { media: { id: "same", width: 8, height: 6, scale: 1, captureRect: null } };
    const done = f.preparation.start([...steps(8), click(9, shared), click(10, shared)], BUILT_IN_BRAND);
    await settle();
    expect(f.waiting).toHaveLength(4);
    await f.release();
    await done;
    expect(f.most()).toBe(4);
    expect(f.loads.filter((id) => id === "same")).toHaveLength(1);
    expect(new Set(f.loads).size).toBe(f.loads.length);
    expect(f.preparation.ready(BUILT_IN_BRAND.id)).toBe(true);
    expect(f.states.at(-1)!.progress).toEqual({ brandId: BUILT_IN_BRAND.id, count: 10 });
  });

  it("lists a failed load as missing and loads it again on the next preparation", async () => {
    const failLoads = new Set(["m2"]);
    const f = fakes({ failLoads });
    await f.preparation.start(steps(3), BUILT_IN_BRAND);
    let state = f.preparation.state();
    expect([...state.missing]).toEqual(["s2"]);
    expect([...state.images.keys()].sort()).toEqual(["s1", "s3"]);
    failLoads.clear();
    await f.preparation.start(steps(3), otherBrand);
    state = f.preparation.state();
    expect(f.loads.filter((id) => id === "m2")).toHaveLength(2);
    expect(state.images.get("s2")!.dataUrl).toContain("Blue");
    expect(state.missing.size).toBe(0);
  });

  it("finds personal data on the first preparation, and lists every picture as unchecked without a text reader", async () => {
    const f = fakes();
    await f.preparation.start(steps(2), BUILT_IN_BRAND);
    expect([...f.preparation.state().findings.keys()]).toEqual(["s1"]);
    expect(f.preparation.state().unchecked.size).toBe(0);

    const blind = fakes({ reader: "none" });
    await blind.preparation.start(steps(2), BUILT_IN_BRAND);
    expect([...blind.preparation.state().unchecked].sort()).toEqual(["s1", "s2"]);
    expect(blind.preparation.state().findings.size).toBe(0);
  });

  it("renders the web page's pictures from the widened crop, with plain pictures and cameras on the first preparation only", async () => {
    const crop = { x: 40, y: 40, w: 20, h: 20, source: "auto" as const };
    const f = fakes({ format: "html" });
    await f.preparation.start(steps(2, { crop }), BUILT_IN_BRAND);
    expect(f.renders.map((r) => [r.type, r.marks, r.cropW])).toEqual(
      expect.arrayContaining([["image/jpeg", true, 26], ["image/webp", false, 26]]),
    );
    expect(f.renders).toHaveLength(4);
    expect(f.preparation.state().plainImages.get("s1")!.camera).toEqual({ x: 11.538, y: 11.538, w: 76.923, h: 76.923 });
    expect(f.reads).toEqual(["s1", "s2"]);

    await f.preparation.start(steps(2, { crop }), otherBrand);
    expect(f.renders.slice(4).map((r) => [r.type, r.brand])).toEqual([["image/jpeg", "Blue"], ["image/jpeg", "Blue"]]);
    expect(f.reads).toHaveLength(2);
  });

  it("restarts on a brand change and is ready only once every picture carries the new brand", async () => {
    const f = fakes({ gate: true });
    const first = f.preparation.start(steps(6), BUILT_IN_BRAND);
    await settle();
    f.waiting.splice(0, 2).forEach((resolve) => resolve());
    await settle();
    const second = f.preparation.start(steps(6), otherBrand);
    expect(f.preparation.ready(otherBrand.id)).toBe(false);
    expect(f.preparation.ready(BUILT_IN_BRAND.id)).toBe(false);
    await f.release();
    await Promise.all([first, second]);
    expect(f.preparation.ready(otherBrand.id)).toBe(true);
    const blue = f.renders.filter((r) => r.brand === "Blue");
    expect(blue.map((r) => r.step).sort()).toEqual(["s1", "s2", "s3", "s4", "s5", "s6"]);
    expect(blue.every((r) => r.marks)).toBe(true);
    expect([...f.preparation.state().images.values()].every((p) => p.dataUrl.includes("Blue"))).toBe(true);
  });

  it("is ready at once without pictures, and redoes only the changed steps", async () => {
    const f = fakes();
    await f.preparation.start([click(1, { media: null })], BUILT_IN_BRAND);
    expect(f.preparation.ready(BUILT_IN_BRAND.id)).toBe(true);
    expect(f.renders).toHaveLength(0);

    const g = fakes();
    const all = steps(3);
    await g.preparation.start(all, BUILT_IN_BRAND);
    const changed = { ...all[0]!, redactions: [{ x: 5, y: 5, w: 40, h: 20, source: "suggested" as const }] };
    await g.preparation.redo([changed], BUILT_IN_BRAND);
    expect(g.renders.slice(3).map((r) => r.step)).toEqual(["s1"]);
    expect(g.reads).toEqual(["s1", "s2", "s3", "s1"]);
    expect(g.preparation.state().findings.size).toBe(0);
    expect(g.preparation.ready(BUILT_IN_BRAND.id)).toBe(true);
  });

  it("takes what an earlier dialog on the same guide prepared: an unchanged guide is prepared at no cost", async () => {
    const pictures = new KeptPictures();
    const crop = { x: 5, y: 5, w: 50, h: 50, source: "auto" as const };
    const dialog = (guide = "guide:lib/g1", extra: Parameters<typeof fakes>[0] = {}) => fakes({ format: "html", kept: { pictures, guide }, ...extra });
    const first = dialog(undefined, { failLoads: new Set(["m3"]) });
    await first.preparation.start(steps(3, { crop }), BUILT_IN_BRAND);
    expect(first.renders).toHaveLength(4);

    // Opened again: only the step whose picture failed is tried again.
    const again = dialog();
    await again.preparation.start(steps(3, { crop }), BUILT_IN_BRAND);
    expect([again.loads, again.renders.map((r) => r.step), again.reads]).toEqual([["m3"], ["s3", "s3"], ["s3"]]);
    const state = again.preparation.state();
    expect([...state.images.keys()].sort()).toEqual(["s1", "s2", "s3"]);
    expect(state.plainImages.get("s1")!.camera).toEqual(first.preparation.state().plainImages.get("s1")!.camera);
    expect([...state.findings.keys()]).toEqual(["s1"]);
    expect(again.preparation.ready(BUILT_IN_BRAND.id)).toBe(true);

    // A changed step, and a new brand for the marked pictures, are prepared; words are kept.
    const third = dialog();
    const changed = steps(3, { crop }).map((step) => (step.id === "s2" ? { ...step, redactions: [{ x: 1, y: 1, w: 5, h: 5, source: "manual" as const }] } : step));
    await third.preparation.start(changed, otherBrand);
    expect(third.renders.map((r) => `${r.step}:${r.type}`).sort()).toEqual(["s1:image/jpeg", "s2:image/jpeg", "s2:image/webp", "s3:image/jpeg"]);
    expect(third.reads).toEqual(["s2"]);

    // Another guide starts afresh; unreadable words are read again next time.
    const other = dialog("guide:lib/g2", { reader: "fails" });
    await other.preparation.start(steps(2), BUILT_IN_BRAND);
    const otherAgain = dialog("guide:lib/g2");
    await otherAgain.preparation.start(steps(2), BUILT_IN_BRAND);
    expect([other.renders.length, otherAgain.renders.length, otherAgain.reads]).toEqual([4, 0, ["s1", "s2"]]);
    expect(otherAgain.preparation.state().unchecked.size).toBe(0);
  });

  it("after a picture edit in the quick edit, an undo or a redo, prepares only the steps whose picture changed", async () => {
    const f = fakes();
    const { library, saved } = quickEditLibrary();
    const saves = new QuickEditSaves(guideDocument(steps(3)), library, { libraryId: "lib", guideId: "g1", author: "Ana" }, () => undefined);
    const edits = new ReviewEdits(saves.store.doc, { editor: saves.handle });
    await f.preparation.start(edits.doc.steps, BUILT_IN_BRAND);
    const prepareAgain = async (before: GuideDocument, changed: StepV1[]) => {
      const touched = touchedPictures(before.steps, changed);
      await f.preparation.redo(touched, BUILT_IN_BRAND);
      return touched.map((s) => s.id);
    };
    const renders = () => f.renders.splice(0).map((r) => `${r.step}:${r.boxes}`);
    renders();

    // What the screenshot card commits when a box is drawn.
    let before = edits.doc;
    const box = defaultMark(marksOf(before.steps[1]!), "box");
    expect(await prepareAgain(before, edits.apply(commitMarks("s2", box.marks, "add box")))).toEqual(["s2"]);
    expect(edits.doc.steps[1]!.annotations).toEqual([expect.objectContaining({ type: "box" })]);
    expect(renders()).toEqual(["s2:1"]);
    expect(f.preparation.state().images.get("s2")).toBeDefined();

    before = edits.doc;
    expect(await prepareAgain(before, edits.apply(editStepText("s3", "Click Save")))).toEqual([]);
    before = edits.doc;
    expect(await prepareAgain(before, edits.undo())).toEqual([]);
    // Undo and redo bring back pictures prepared before: nothing is drawn again.
    before = edits.doc;
    expect(await prepareAgain(before, edits.undo())).toEqual(["s2"]);
    expect(renders()).toEqual([]);
    before = edits.doc;
    expect(await prepareAgain(before, edits.redo())).toEqual(["s2"]);
    expect(renders()).toEqual([]);
    // The newest state of each, written once.
    await saves.store.flush();
    expect(saved).toEqual(["s2:Click Button 2+1", "s3:Click Button 3"]);
  });
});
