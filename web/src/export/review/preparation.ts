// The export dialog's picture preparation: every interaction step's picture
// made ready for the chosen brand by a few workers taking steps from one
// queue, the plain pictures the web page plays over, and the personal data
// read from each picture.
import type { StepV1 } from "../../documents/schema";
import type { BrandProfile } from "../../settings/brandProfile";
import type { ScreenWords } from "../../recording/screenWords";
import { exportBrandFrom, type ExportBrand } from "../brand";
import { autoCropCamera, type ExportPicture, type PictureSource, type PictureType, renderPicture, ScreenshotCache, widenAutoCrop } from "../pictures";
import type { ExportFormat } from "../run/orchestrator";
import type { Finding } from "./detector";

export const PREPARATION_WORKERS = 4;

export type PictureRenderer = (step: StepV1, source: PictureSource, brand: ExportBrand, type: PictureType, withMarks: boolean) => Promise<ExportPicture>;
export type TextReader = { wordsOf(step: StepV1): Promise<ScreenWords> };

export type PreparationState = {
  images: ReadonlyMap<string, ExportPicture>;
  plainImages: ReadonlyMap<string, ExportPicture>;
  findings: ReadonlyMap<string, readonly Finding[]>;
  unchecked: ReadonlySet<string>;
  missing: ReadonlySet<string>;
  // Steps whose picture is being made right now.
  drawing: ReadonlySet<string>;
  progress: { brandId: string | null; count: number };
};

export type PreparationDeps = {
  format: ExportFormat;
  source: PictureSource;
  // What earlier dialogs prepared for the same guide (named by `guide`),
  // taken instead of preparing an unchanged step again; this dialog's work
  // is added to it.
  kept?: { pictures: KeptPictures; guide: string };
  readText: TextReader | null;
  findingsOf: (step: StepV1, words: ScreenWords) => Finding[];
  onChange: (state: PreparationState) => void;
  render?: PictureRenderer;
  workers?: number;
};

// A picture source whose loads are shared: each picture is loaded once; a
// failed load is forgotten so that the next use tries again.
export function sharedPictureSource(source: PictureSource): PictureSource {
  const loads = new Map<string, Promise<unknown>>();
  return (step) => {
    const inner = source(step);
    if (!inner) return null;
    return {
      key: inner.key,
      load: () => {
        let pending = loads.get(inner.key);
        if (!pending) {
          pending = inner.load().then((value) => {
            if (typeof value !== "string") throw new Error("no picture");
            return value;
          });
          const current = pending;
          current.catch(() => loads.get(inner.key) === current && loads.delete(inner.key));
          loads.set(inner.key, pending);
        }
        return pending;
      },
    };
  };
}

// Renders through one cache for the dialog, large enough for every picture.
export function dialogRenderer(): PictureRenderer {
  const cache = new ScreenshotCache(Number.MAX_SAFE_INTEGER);
  return (step, source, brand, type, withMarks) => renderPicture(step, source, brand, type, withMarks, cache);
}

export const picturedSteps = (steps: readonly StepV1[]): StepV1[] => steps.filter((s) => s.kind === "interaction" && s.media?.id);

// Of the steps an edit, undo or redo changed, those whose picture or findings
// it touched (its marks, crop, blur, screenshot or not-personal areas): only
// these are prepared again. Records are never changed in place.
export function touchedPictures(before: readonly StepV1[], changed: readonly StepV1[]): StepV1[] {
  const old = new Map(before.map((s) => [s.id, s]));
  return changed.filter((after) => {
    const was = old.get(after.id);
    return (
      !was ||
      was.media !== after.media ||
      was.crop !== after.crop ||
      was.highlight !== after.highlight ||
      was.redactions !== after.redactions ||
      was.annotations !== after.annotations ||
      was.notPersonal !== after.notPersonal
    );
  });
}

// What a step's prepared picture and words are made from: its picture and
// everything drawn on or read from it. Two records alike here give the same
// pictures and words.
const pictureKey = (step: StepV1): string =>
  JSON.stringify([step.id, step.media, step.crop, step.highlight, step.redactions, step.annotations]);

// Prepared pictures and read words that outlive their dialog, for one guide
// (or draft) at a time: opening the export dialog again on an unchanged guide
// prepares nothing. Marked pictures are kept for the last brand only, and
// only entries of the guide's current steps stay, so it holds about what one
// open dialog holds. Failures are never kept: they are tried again.
export class KeptPictures {
  private guide: string | null = null;
  private brand: string | null = null;
  private readonly marked = new Map<string, ExportPicture>();
  private readonly plain = new Map<string, ExportPicture>();
  private readonly words = new Map<string, ScreenWords>();

  // Starts a preparation of these steps of a guide for a brand (both by
  // key): what belongs to another guide, brand or to no current step goes.
  use(guide: string, brand: string, steps: readonly StepV1[]): void {
    if (this.guide !== guide) this.clear();
    if (this.brand !== brand) this.marked.clear();
    this.guide = guide;
    this.brand = brand;
    const current = new Set(steps.map(pictureKey));
    for (const map of [this.marked, this.plain, this.words]) for (const key of map.keys()) if (!current.has(key)) map.delete(key);
  }

  clear(): void {
    this.guide = null;
    this.brand = null;
    this.marked.clear();
    this.plain.clear();
    this.words.clear();
  }

  markedOf = (step: StepV1) => this.marked.get(pictureKey(step));
  plainOf = (step: StepV1) => this.plain.get(pictureKey(step));
  wordsOf = (step: StepV1) => this.words.get(pictureKey(step));
  keepMarked = (step: StepV1, brand: string, picture: ExportPicture) => brand === this.brand && this.marked.set(pictureKey(step), picture);
  keepPlain = (step: StepV1, picture: ExportPicture) => this.plain.set(pictureKey(step), picture);
  keepWords = (step: StepV1, words: ScreenWords) => words !== "unavailable" && this.words.set(pictureKey(step), words);
}

// The one store of the page: the export dialog comes and goes, the pictures stay.
export const keptPictures = new KeptPictures();

type Run = { id: number; brandId: string; brandKey: string; full: boolean; steps: StepV1[] };

export class PicturePreparation {
  private readonly images = new Map<string, ExportPicture>();
  private readonly plainImages = new Map<string, ExportPicture>();
  private readonly findings = new Map<string, Finding[]>();
  private readonly unchecked = new Set<string>();
  private readonly missing = new Set<string>();
  private readonly drawing = new Set<string>();
  private progress: { brandId: string | null; count: number } = { brandId: null, count: 0 };
  private runs = 0;
  private prepared = false;
  private readonly source: PictureSource;
  private readonly render: PictureRenderer;
  private total = 0;
  private readonly kept: KeptPictures;

  constructor(private readonly deps: PreparationDeps) {
    this.kept = deps.kept?.pictures ?? new KeptPictures();
    this.source = sharedPictureSource(deps.source);
    this.render = deps.render ?? dialogRenderer();
  }

  // Prepares every picture: in full (plain pictures for the web page, reading
  // the words) until one full preparation has finished; after that, for
  // another brand, only the marked pictures. A run in progress stops.
  start(steps: readonly StepV1[], brand: BrandProfile): Promise<void> {
    const pictured = picturedSteps(steps);
    this.total = pictured.length;
    const full = !this.prepared;
    this.progress = { brandId: pictured.length === 0 ? brand.id : null, count: 0 };
    const exportBrand = exportBrandFrom(brand);
    const brandKey = `${this.deps.format === "html"}:${JSON.stringify(exportBrand)}`;
    this.kept.use(this.deps.kept?.guide ?? "", brandKey, pictured);
    return this.run({ id: ++this.runs, brandId: brand.id, brandKey, full, steps: pictured }, exportBrand, true);
  }

  // Prepares the changed steps again in full, after a quick edit, an undo or a redo.
  redo(steps: readonly StepV1[], brand: BrandProfile): Promise<void> {
    const pictured = picturedSteps(steps);
    for (const step of steps) if (!pictured.includes(step)) this.forget(step.id);
    if (pictured.length === 0) {
      this.emit();
      return Promise.resolve();
    }
    const exportBrand = exportBrandFrom(brand);
    const brandKey = `${this.deps.format === "html"}:${JSON.stringify(exportBrand)}`;
    return this.run({ id: this.runs, brandId: brand.id, brandKey, full: true, steps: pictured }, exportBrand, false);
  }

  // Stops the queue: nothing running reports again.
  stop(): void {
    this.runs += 1;
  }

  ready(brandId: string): boolean {
    return this.progress.brandId === brandId && this.progress.count >= this.total;
  }

  state(): PreparationState {
    return {
      images: new Map(this.images),
      plainImages: new Map(this.plainImages),
      findings: new Map(this.findings),
      unchecked: new Set(this.unchecked),
      missing: new Set(this.missing),
      drawing: new Set(this.drawing),
      progress: { ...this.progress },
    };
  }

  private forget(id: string) {
    this.images.delete(id);
    this.plainImages.delete(id);
    this.findings.delete(id);
    this.unchecked.delete(id);
    this.missing.delete(id);
  }

  private emit() {
    this.deps.onChange(this.state());
  }

  private async run(run: Run, brand: ExportBrand, counted: boolean): Promise<void> {
    const queue = [...run.steps];
    const live = () => run.id === this.runs;
    const worker = async () => {
      while (live() && queue.length > 0) {
        const step = queue.shift()!;
        this.drawing.add(step.id);
        this.emit();
        try {
          await this.prepareStep(step, brand, run, live);
        } finally {
          this.drawing.delete(step.id);
        }
        if (!live()) return;
        if (counted) this.progress = { ...this.progress, count: this.progress.count + 1 };
        this.emit();
      }
    };
    await Promise.all(Array.from({ length: Math.min(this.deps.workers ?? PREPARATION_WORKERS, Math.max(1, queue.length)) }, worker));
    if (live() && counted) {
      this.progress = { brandId: run.brandId, count: this.progress.count };
      if (run.full) this.prepared = true;
      this.emit();
    }
  }

  private async prepareStep(step: StepV1, brand: ExportBrand, run: Run, live: () => boolean): Promise<void> {
    const web = this.deps.format === "html";
    const shown = web ? widenAutoCrop(step) : step;
    try {
      const kept = this.kept.markedOf(step);
      const marked = kept ?? (await this.render(shown, this.source, brand, "image/jpeg", true));
      if (!kept) this.kept.keepMarked(step, run.brandKey, marked);
      if (!live()) return;
      this.images.set(step.id, marked);
      this.missing.delete(step.id);
    } catch {
      if (!live()) return;
      this.images.delete(step.id);
      if (run.full) this.missing.add(step.id);
      return;
    }
    if (!run.full) return;
    if (web) {
      try {
        const kept = this.kept.plainOf(step);
        const plain = kept ?? { ...(await this.render(shown, this.source, brand, "image/webp", false)), camera: autoCropCamera(step) };
        if (!kept) this.kept.keepPlain(step, plain);
        if (live()) this.plainImages.set(step.id, plain);
      } catch {
        if (live()) this.plainImages.delete(step.id);
      }
    }
    const words = this.kept.wordsOf(step) ?? (await this.readWords(step));
    if (!live()) return;
    const found = this.deps.findingsOf(step, words);
    if (words === "unavailable") this.unchecked.add(step.id);
    else this.unchecked.delete(step.id);
    if (found.length > 0) this.findings.set(step.id, found);
    else this.findings.delete(step.id);
  }

  private async readWords(step: StepV1): Promise<ScreenWords> {
    const words = this.deps.readText ? await this.deps.readText.wordsOf(step).catch((): ScreenWords => "unavailable") : "unavailable";
    this.kept.keepWords(step, words);
    return words;
  }
}
