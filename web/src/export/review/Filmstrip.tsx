// The review dialog's filmstrip: every interaction step's screenshot as it
// will be exported, with the findings still to look at outlined, while the
// pictures are prepared.
import type { StepV1 } from "../../documents/schema";
import { Icon } from "../../ui/Icon";
import { widenAutoCrop } from "../pictures";
import type { Finding } from "./detector";
import { columnHeading, type Translate } from "./dialogLayout";
import type { PreparationState } from "./preparation";

type FilmstripProps = {
  steps: readonly StepV1[];
  numbers: ReadonlyMap<string, number>;
  prepared: PreparationState;
  // Steps with a picture, and whether all of them are prepared.
  total: number;
  ready: boolean;
  web: boolean;
  t: Translate;
  onOpen: (stepId: string) => void;
};

export function Filmstrip({ steps, numbers, prepared, total, ready, web, t, onOpen }: FilmstripProps) {
  return (
    <section className="min-h-0 overflow-auto" aria-label={t("export.filmstrip")}>
      <h3 className={columnHeading}>{t("export.filmstrip")}</h3>
      {!ready && total > 0 && <p className="mb-2 text-[0.8125rem] text-secondary">{t("export.preparing", { done: prepared.progress.count, total })}</p>}
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-2">
        {steps.map((step) => (
          <FilmCard
            key={step.id}
            step={step}
            number={numbers.get(step.id)!}
            picture={prepared.images.get(step.id)?.dataUrl ?? null}
            drawing={!!step.media?.id && !prepared.images.has(step.id) && !prepared.missing.has(step.id)}
            findings={prepared.findings.get(step.id) ?? []}
            web={web}
            t={t}
            onOpen={() => onOpen(step.id)}
          />
        ))}
      </ul>
    </section>
  );
}

// Where a finding sits within the picture as shown (the crop, widened for the web page), in percent.
function framedWithin(step: StepV1, finding: Finding, web: boolean) {
  const crop = (web ? widenAutoCrop(step) : step).crop ?? { x: 0, y: 0, w: 100, h: 100 };
  const { rect } = finding;
  const left = ((rect.x - crop.x) / crop.w) * 100;
  const top = ((rect.y - crop.y) / crop.h) * 100;
  const width = (rect.w / crop.w) * 100;
  const height = (rect.h / crop.h) * 100;
  const clamp = (v: number) => Math.min(100, Math.max(0, v));
  return { left: `${clamp(left)}%`, top: `${clamp(top)}%`, width: `${clamp(left + width) - clamp(left)}%`, height: `${clamp(top + height) - clamp(top)}%` };
}

type FilmCardProps = {
  step: StepV1;
  number: number;
  picture: string | null;
  drawing: boolean;
  findings: readonly Finding[];
  web: boolean;
  t: Translate;
  onOpen: () => void;
};

function FilmCard({ step, number, picture, drawing, findings, web, t, onOpen }: FilmCardProps) {
  return (
    <li data-step-id={step.id}>
      <button
        type="button"
        className="flex w-full flex-col gap-1 rounded-lg border border-panel p-1.5 text-left"
        title={t("export.quickEdit.open", { number })}
        onClick={onOpen}
      >
        <span className="flex h-[110px] items-center justify-center overflow-hidden rounded-sm bg-subtle">
          {picture ? (
            <span className="relative inline-block max-h-full">
              <img src={picture} alt="" className="block max-h-[110px] max-w-full" />
              {findings.map((finding, i) => (
                <span key={i} className="export-finding pointer-events-none absolute border-2 border-dashed border-callout-warning" style={framedWithin(step, finding, web)} />
              ))}
            </span>
          ) : drawing ? (
            <span className="text-[0.8125rem] text-secondary">{t("export.drawing")}</span>
          ) : (
            <Icon name="note" size={24} />
          )}
        </span>
        <span className="text-[0.8125rem] wrap-anywhere">
          {number}. {step.actionText}
        </span>
      </button>
    </li>
  );
}
