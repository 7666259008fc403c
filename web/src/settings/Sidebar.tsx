// The main window's left column on the library screen: the product mark, New
// recording with the controls of a running recording, the library chooser,
// the views with their counts, the tags, the Bin and the way into settings.
// Everything it shows comes from the main root. The LIBRARY and TAGS labels
// are capitals by the style sheet, so screen readers say them as words.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { guidesOfView, type GuideSummary, type LibraryInfo, type TagCount } from "../library/libraryModel";
import type { LibraryView } from "../shell/screenState";
import type { PlatformBridge } from "../shell/bridge";
import type { RecorderStatus } from "../shell/schemas";
import { Icon, type IconName } from "../ui/Icon";
import { ProductMark } from "./ProductMark";

export type RecordingControls = { paused: boolean; pauseOrResume: () => void; stop: () => void };

// The controls of a running recording: only while the recorder's state is
// "recording" or "paused".
export function recordingControls(
  state: RecorderStatus["state"] | undefined,
  actions: { pause: () => void; resume: () => void; stop: () => void },
): RecordingControls | null {
  if (state !== "recording" && state !== "paused") return null;
  const paused = state === "paused";
  return { paused, pauseOrResume: paused ? actions.resume : actions.pause, stop: actions.stop };
}

// Pause, resume and stop as the recorder commands; each hands the status it
// answers to `take` (which ignores failures).
export function recorderActions(recorder: Pick<PlatformBridge, "pause" | "resume" | "stop">, take: (answer: Promise<unknown>) => void) {
  return { pause: () => take(recorder.pause()), resume: () => take(recorder.resume()), stop: () => take(recorder.stop()) };
}

export type ViewCounts = { guides: number; review: number; locked: number };

// The numbers beside the views: the guides of the library, those that need
// review and those that are locked.
export function viewCounts(guides: readonly GuideSummary[], now: Date): ViewCounts {
  const of = (kind: "review" | "locked") => guidesOfView({ kind }, guides, null, [], now).length;
  return { guides: guides.length, review: of("review"), locked: of("locked") };
}

export type SidebarProps = {
  libraries: readonly LibraryInfo[];
  libraryId: string | null;
  onLibrary: (libraryId: string) => void;
  view: LibraryView;
  onView: (view: LibraryView) => void;
  tags: readonly TagCount[];
  // In the current library.
  counts: ViewCounts;
  canRecord: boolean;
  hint: string | null;
  controls: RecordingControls | null;
  onRecord: () => void;
  onSettings: () => void;
};

// The small capitals over the library chooser and the tags.
const sidebarLabel = "text-[0.7rem] font-bold tracking-[0.06em] text-sidebar-muted uppercase";
const entryLook =
  "sidebar-entry flex h-[38px] w-full items-center gap-2 rounded-lg px-2 text-left text-sm text-sidebar-text hover:bg-sidebar-active aria-[current=page]:bg-sidebar-active aria-[current=page]:font-bold aria-[current=page]:text-white";

const sameView = (a: LibraryView, b: LibraryView) => a.kind === b.kind && (a.kind !== "tag" || (b.kind === "tag" && a.tag === b.tag));

export function Sidebar(props: SidebarProps) {
  const { t } = useTranslation();
  const { libraries, libraryId, view, controls, counts } = props;

  const entry = (target: LibraryView, icon: IconName, label: string, count?: number, tour?: string): ReactNode => {
    const current = sameView(view, target);
    return (
      <li key={target.kind === "tag" ? `tag:${target.tag}` : target.kind}>
        <button
          type="button"
          className={entryLook}
          aria-current={current ? "page" : undefined}
          data-tour={tour}
          title={label}
          onClick={() => props.onView(target)}
        >
          <Icon name={icon} size={18} />
          <span className="min-w-0 flex-1 truncate">{label}</span>
          {count !== undefined && <span className="text-xs font-normal text-sidebar-muted">{count}</span>}
        </button>
      </li>
    );
  };

  return (
    <nav className="flex w-54 flex-none flex-col gap-4 overflow-y-auto bg-sidebar px-2.5 py-4 text-white" aria-label={t("nav.main")}>
      <ProductMark size="small" />
      <div className="flex flex-col gap-2">
        <button
          type="button"
          className="flex h-[46px] w-full items-center justify-center gap-2 rounded-[0.625rem] bg-white px-2 text-[0.9375rem] leading-tight font-bold text-brand-navy disabled:opacity-50"
          data-tour="record"
          disabled={!props.canRecord}
          onClick={props.onRecord}
        >
          <span className="size-2.5 shrink-0 rounded-full bg-highlight" aria-hidden="true" />
          {t("nav.newRecording")}
        </button>
        {props.hint !== null && <p className="text-[0.8rem] text-sidebar-muted">{props.hint}</p>}
        {/* Pause and Stop side by side while both fit, else one above the other. */}
        {controls && (
          <div className="flex flex-wrap gap-1.5">
            <button type="button" className="btn flex-1 gap-1 px-2" onClick={controls.pauseOrResume}>
              <Icon name={controls.paused ? "play" : "pause"} size={16} />
              {t(controls.paused ? "recorder.resume" : "recorder.pause")}
            </button>
            <button type="button" className="btn btn-dark flex-1 gap-1 border-white/20 px-2" onClick={controls.stop}>
              <Icon name="stop" size={16} />
              {t("recorder.stop")}
            </button>
          </div>
        )}
      </div>
      {libraries.length > 1 && (
        <label className="flex flex-col gap-1.5">
          <span className={sidebarLabel}>{t("nav.library")}</span>
          <select className="field w-full" value={libraryId ?? ""} onChange={(event) => props.onLibrary(event.target.value)}>
            {libraries.map((library) => (
              <option key={library.id} value={library.id}>
                {library.name}
              </option>
            ))}
          </select>
        </label>
      )}
      <div data-tour="views">
        <ul className="flex flex-col gap-0.5">
          {entry({ kind: "all" }, "grid", t("nav.allGuides"), counts.guides)}
          {entry({ kind: "recent" }, "clock", t("nav.recent"))}
          {counts.review > 0 && entry({ kind: "review" }, "warning", t("nav.needsReview"), counts.review)}
          {counts.locked > 0 && entry({ kind: "locked" }, "lock", t("locks.filter"), counts.locked)}
        </ul>
        {props.tags.length > 0 && (
          <>
            {/* A list label, not a heading: the screen's h1 comes first. */}
            <p id="sidebar-tags" className={`mx-2 mt-2 mb-1 ${sidebarLabel}`}>
              {t("nav.tags")}
            </p>
            <ul className="flex flex-col gap-0.5" aria-labelledby="sidebar-tags">{props.tags.map(({ tag, count }) => entry({ kind: "tag", tag }, "tag", tag, count))}</ul>
          </>
        )}
      </div>
      <div className="flex-1" />
      <ul className="flex flex-col gap-0.5 border-t border-white/15 pt-2">
        {entry({ kind: "trash" }, "trash", t("nav.trash"), undefined, "bin")}
        <li>
          <button type="button" className={entryLook} data-tour="settings" title={t("nav.settings")} onClick={props.onSettings}>
            <Icon name="settings" size={18} />
            <span className="min-w-0 flex-1 truncate">{t("nav.settings")}</span>
          </button>
        </li>
      </ul>
    </nav>
  );
}
