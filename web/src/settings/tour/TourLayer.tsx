// The guided tour over the main window: the spotlight and the card of the
// current view, the floating Tour button while the tour is paused, the watch
// on a step the user is trying and the confetti. It measures and draws; the
// tour's moves are the state machine's.
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";

import { claimBottomRightRoom, claimBottomRoom } from "../../ui/overlays";
import { keepTabInside, refocusIfLost } from "../../ui/focus";
import { Icon } from "../../ui/Icon";
import { pageClock, type TourClock } from "./clock";
import { Confetti } from "./Confetti";
import type { TourController } from "./controller";
import { cardShown, cardTarget, keysReachTour, progressNumber, targetWaitMs, TRY_POLL_MS, watchTry, type TourState } from "./machine";
import { CARD_WIDTH, CENTRED_CARD_WIDTH, clipToWindow, placeCard, spotlightBox, type CardPlace, type Rect } from "./placement";
import { STEP_COUNT, STEPS, tourTarget, tourTargetAbsent } from "./steps";
import { useTourSnapshot } from "./useTour";

type Props = {
  tour: TourController;
  // The user's display name: its first word greets them.
  name: string;
  clock?: TourClock;
  reducedMotion?: () => boolean;
};

const systemReducedMotion = () =>
  typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

export function TourLayer({ tour, name, clock = pageClock, reducedMotion = systemReducedMotion }: Props) {
  const { t } = useTranslation();
  const { state, wide, enabled, pillHidden } = useTourSnapshot(tour);
  // The control the user clicked to try a step: its menu is the one watched.
  const tried = useRef<Element | null>(null);
  // The confetti flies for finishes seen here, not for one stored before.
  const [finishesAtStart] = useState(state.finishes);
  const [celebrated, setCelebrated] = useState<number | null>(null);
  useEffect(() => {
    if (state.finishes > finishesAtStart && !reducedMotion()) setCelebrated(state.finishes);
    // Only a new finish counts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [state.finishes]);

  // The focus goes back where it was before the first card once the last one
  // closes (to the screen's first place when that is gone).
  const shown = enabled && cardShown(state, wide);
  const returnTo = useRef<Element | null>(null);
  useLayoutEffect(() => {
    if (shown) {
      const active = document.activeElement;
      if (!active?.closest("[data-tour-card]")) returnTo.current = active;
      return;
    }
    const back = returnTo.current;
    returnTo.current = null;
    if (back !== null) refocusIfLost(back);
  }, [shown]);

  if (!enabled) return null;
  const progress = progressNumber(state);
  const progressText = progress === null ? "" : t("tour.progress", { current: progress, total: STEP_COUNT });
  return (
    <>
      {shown && (
        <CardHost key={`${state.view}:${state.index}`} tour={tour} state={state} name={name} progress={progressText} clock={clock} tried={tried} />
      )}
      {state.view === "waiting" && <TryWatcher tour={tour} state={state} clock={clock} tried={tried} />}
      {wide && state.status === "paused" && !pillHidden && <TourPill tour={tour} progress={progressText} />}
      {celebrated !== null && <Confetti key={celebrated} clock={clock} />}
    </>
  );
}

// The pill's distance from the window's bottom and right (its bottom-5 and
// right-5) and the space kept above it.
const PILL_BELOW_PX = 20;
const PILL_ABOVE_PX = 12;
const PILL_SIDE_PX = 20;

// The floating Tour button while the tour is paused. It takes the strip at
// the window's bottom it stands in, so that no control of the screen lies
// under it, and the strip's right end, which the toast keeps clear of.
function TourPill({ tour, progress }: { tour: TourController; progress: string }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const pill = box.current;
    if (!pill) return;
    const claim = () => {
      const { width, height } = pill.getBoundingClientRect();
      claimBottomRoom("tour-pill", height + PILL_BELOW_PX + PILL_ABOVE_PX);
      claimBottomRightRoom("tour-pill", width + PILL_SIDE_PX);
    };
    claim();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(claim);
    observer?.observe(pill);
    return () => {
      observer?.disconnect();
      claimBottomRoom("tour-pill", null);
      claimBottomRightRoom("tour-pill", null);
    };
  }, []);
  return (
    <div ref={box} className="tour-pill fixed right-5 bottom-5 z-45 flex items-center gap-0.5 rounded-full bg-brand-navy p-1 text-white shadow-pop">
      <button type="button" className="inline-flex gap-2 rounded-full px-3 py-1.5 font-semibold hover:bg-white/12" title={t("tour.pill.continue")} onClick={tour.resume}>
        <span>{t("tour.pill.label")}</span>
        <span className="font-normal opacity-85">{progress}</span>
      </button>
      <button type="button" className="inline-flex rounded-full p-1.5 hover:bg-white/12" aria-label={t("tour.pill.hide")} title={t("tour.pill.hideTitle")} onClick={tour.hidePill}>
        <Icon name="close" size={14} />
      </button>
    </div>
  );
}

// The first laid-out element of a target with a size, if any.
function findTarget(id: string): Element | null {
  for (const element of document.querySelectorAll(tourTarget(id))) {
    const box = element.getBoundingClientRect();
    if (box.width > 0 && box.height > 0 && element.getClientRects().length > 0) return element;
  }
  return null;
}

const sameRect = (a: Rect | null, b: Rect | null) =>
  a === b || (a !== null && b !== null && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height);

type HostProps = {
  tour: TourController;
  state: TourState;
  name: string;
  progress: string;
  clock: TourClock;
  tried: RefObject<Element | null>;
};

// One card: it waits for its target's measurement (or gives up on it), then
// draws the spotlight and the card beside the target.
function CardHost({ tour, state, name, progress, clock, tried }: HostProps) {
  const targetId = cardTarget(state);
  const [target, setTarget] = useState<Rect | null>(null);
  const [gaveUp, setGaveUp] = useState(targetId === null);
  const [viewport, setViewport] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  const card = useRef<HTMLDivElement>(null);

  // Each frame: the window's size and, when the card has a target, where it is.
  useEffect(() => {
    let cancel = () => undefined as void;
    const measure = () => {
      if (targetId !== null) {
        const box = findTarget(targetId)?.getBoundingClientRect();
        const rect = box ? clipToWindow({ left: box.left, top: box.top, width: box.width, height: box.height }, window.innerHeight) : null;
        setTarget((current) => (sameRect(current, rect) ? current : rect));
        if (rect === null && document.querySelector(tourTargetAbsent(targetId))) setGaveUp(true);
      }
      setViewport((current) =>
        current.width === window.innerWidth && current.height === window.innerHeight ? current : { width: window.innerWidth, height: window.innerHeight },
      );
      cancel = clock.frame(measure);
    };
    measure();
    const giveUp = targetId === null ? () => undefined : clock.after(targetWaitMs(state), () => setGaveUp(true));
    return () => {
      cancel();
      giveUp();
    };
    // One measuring loop per card.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Keys, while the focus is in the card or nowhere in particular.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!["Escape", "ArrowRight", "ArrowLeft"].includes(event.key)) return;
      if (!keysReachTour(document.activeElement, card.current)) return;
      const before = tour.snapshot().state;
      tour.key(event.key);
      if (tour.snapshot().state !== before) event.preventDefault();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [tour]);

  // A click inside a try-it step's target: the user tries it.
  const step = STEPS[state.index];
  const tryable = state.view === "step" && step?.tryIt === true && target !== null;
  useEffect(() => {
    if (!tryable || !step) return;
    const onClick = (event: MouseEvent) => {
      const inside = event.target instanceof Element ? event.target.closest(tourTarget(step.id)) : null;
      if (!inside) return;
      tried.current = inside;
      tour.tryIt();
    };
    document.addEventListener("click", onClick, true);
    return () => document.removeEventListener("click", onClick, true);
  }, [tryable, step, tour, tried]);

  if (target === null && !gaveUp) return null;
  const hole = target === null ? null : spotlightBox(target);
  return (
    <>
      {hole ? (
        <div
          className="pointer-events-none fixed z-44 rounded-[10px] shadow-[0_0_0_3px_var(--zuvrak-cyan),0_0_0_200vmax_color-mix(in_srgb,var(--zuvrak-brand-navy)_55%,transparent)]"
          data-testid="tour-spotlight"
          style={{ left: hole.left, top: hole.top, width: hole.width, height: hole.height }}
        />
      ) : (
        <div className="pointer-events-none fixed inset-0 z-44 bg-brand-navy/55" data-testid="tour-cover" />
      )}
      <Card ref={card} tour={tour} state={state} name={name} progress={progress} target={target} viewport={viewport} />
    </>
  );
}

type CardProps = {
  ref: RefObject<HTMLDivElement | null>;
  tour: TourController;
  state: TourState;
  name: string;
  progress: string;
  target: Rect | null;
  viewport: { width: number; height: number };
};

type CardText = { eyebrow: string; title: string; body: ReactNode; buttons: ReactNode };

function Card({ ref, tour, state, name, progress, target, viewport }: CardProps) {
  const { t } = useTranslation();
  const titleId = useId();
  const primary = useRef<HTMLButtonElement>(null);
  const [height, setHeight] = useState(0);
  useLayoutEffect(() => {
    const measured = ref.current?.offsetHeight ?? 0;
    if (measured !== height) setHeight(measured);
  });
  useEffect(() => primary.current?.focus({ preventScroll: true }), []);

  const step = STEPS[state.index];
  const button = (text: string, run: () => void, main = false) => (
    <button type="button" ref={main ? primary : undefined} className={main ? "btn btn-primary" : "btn"} onClick={run}>
      {text}
    </button>
  );
  const stepLine = t("tour.step", { progress });
  const first = name.trim().split(/\s+/)[0] ?? "";
  const text: CardText = (() => {
    switch (state.view) {
      case "welcome":
        return {
          eyebrow: t("tour.welcome.eyebrow"),
          title: first === "" ? t("tour.welcome.titleNoName") : t("tour.welcome.title", { name: first }),
          body: t("tour.welcome.body"),
          buttons: (
            <>
              {button(t("tour.welcome.notNow"), tour.end)}
              {button(t("tour.welcome.start"), tour.next, true)}
            </>
          ),
        };
      case "confirm":
        return {
          eyebrow: stepLine,
          title: t("tour.confirm.title"),
          body: t("tour.confirm.body"),
          buttons: (
            <>
              {button(t("tour.confirm.end"), tour.end)}
              {button(t("tour.confirm.keepGoing"), tour.keepGoing, true)}
            </>
          ),
        };
      case "ended":
        return { eyebrow: t("tour.ended.eyebrow"), title: t("tour.ended.title"), body: t("tour.ended.body"), buttons: button(t("tour.ended.gotIt"), tour.close, true) };
      case "finish":
        return { eyebrow: t("tour.done.eyebrow"), title: t("tour.done.title"), body: t("tour.done.body"), buttons: button(t("tour.done.gotIt"), tour.close, true) };
      default: {
        const id = step?.id ?? "record";
        const last = state.index === STEP_COUNT - 1;
        return {
          eyebrow: stepLine,
          title: t(`tour.steps.${id}.title`),
          body: (
            <>
              {t(`tour.steps.${id}.body`)}
              {step?.tryIt && target !== null && <span className="mt-2 block font-semibold">{t(`tour.steps.${id}.tryIt`)}</span>}
            </>
          ),
          buttons: (
            <>
              {button(t("tour.back"), tour.back)}
              {button(t("tour.skip"), tour.next)}
              {button(last ? t("tour.finish") : t("tour.next"), tour.next, true)}
            </>
          ),
        };
      }
    }
  })();

  const width = target === null ? CENTRED_CARD_WIDTH : CARD_WIDTH;
  const place: CardPlace =
    target === null
      ? { left: (viewport.width - width) / 2, top: Math.max(12, (viewport.height - height) / 2), side: "inside", arrow: null }
      : placeCard(viewport, target, { width, height });
  return (
    <div
      ref={ref}
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      data-tour-card=""
      onKeyDown={(event) => keepTabInside(event, ref.current)}
      className="group fixed z-45 rounded-xl bg-background px-4.5 py-4 text-body shadow-[0_12px_32px_var(--zuvrak-shadow)]"
      data-view={state.view}
      data-side={target === null ? "centre" : place.side}
      style={{ left: place.left, top: place.top, width }}
    >
      <div className="flex min-h-6 items-center justify-between">
        <span className="text-xs font-semibold tracking-[0.04em] text-secondary uppercase">{text.eyebrow}</span>
        {state.view === "step" && (
          <button type="button" className="inline-flex rounded-md p-1 text-secondary hover:bg-subtle" aria-label={t("tour.end")} title={t("tour.end")} onClick={tour.askEnd}>
            <Icon name="close" size={14} />
          </button>
        )}
      </div>
      <h2 id={titleId} className="mt-1 mb-1.5 font-heading text-lg">
        {text.title}
      </h2>
      <p className="mb-3 text-sm leading-[1.45]">{text.body}</p>
      {state.view === "step" && (
        <div className="tour-progress mb-3 h-1 overflow-hidden rounded-[2px] bg-subtle" role="progressbar" aria-label={stepLine} aria-valuemin={0} aria-valuemax={STEP_COUNT} aria-valuenow={state.index + 1}>
          <span className="block h-full bg-blue" style={{ width: `${((state.index + 1) / STEP_COUNT) * 100}%` }} />
        </div>
      )}
      <div className="tour-buttons flex flex-wrap justify-end gap-2">{text.buttons}</div>
      {place.arrow !== null && (
        <span
          className="absolute size-3 -translate-1/2 rotate-45 bg-background group-data-[side=above]:top-full group-data-[side=below]:top-0 group-data-[side=left]:left-full group-data-[side=right]:left-0"
          data-testid="tour-arrow"
          style={place.side === "below" || place.side === "above" ? { left: place.arrow } : { top: place.arrow }}
        />
      )}
    </div>
  );
}

// While the user tries a step's control, its menu is read every 200 ms.
function TryWatcher({ tour, state, clock, tried }: { tour: TourController; state: TourState; clock: TourClock; tried: RefObject<Element | null> }) {
  useEffect(() => {
    const id = STEPS[state.index]?.id;
    if (id === undefined) return;
    let watch = { opened: false, since: clock.now() };
    const stop = clock.every(TRY_POLL_MS, () => {
      const element = tried.current?.isConnected ? tried.current : findTarget(id);
      const read = watchTry(watch, element?.getAttribute("aria-expanded") === "true", clock.now());
      watch = read.watch;
      if (read.done) {
        stop();
        tried.current = null;
        tour.next();
      }
    });
    return stop;
    // One watch per try.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return null;
}
