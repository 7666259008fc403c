// The General section's Tutorial row: continue the tour, start it again, or
// switch it on and off. In a narrow window each also says the window must be
// wider for the tour to show.
import { useTranslation } from "react-i18next";

import { SettingRow, Switch } from "../controls";
import type { ToastMessage } from "../../ui/Toast";
import { isRunning, progressNumber } from "./machine";
import { STEP_COUNT } from "./steps";
import { useTourSnapshot } from "./useTour";
import type { TourController } from "./controller";

export function TutorialRow({ tour, notify }: { tour: TourController; notify: (message: Omit<ToastMessage, "id">) => void }) {
  const { t } = useTranslation();
  const { state, wide } = useTourSnapshot(tour);
  const running = isRunning(state);
  const progress = progressNumber(state);
  const act = (action: () => void) => () => {
    action();
    if (!wide) notify({ text: t("settings.general.tourNarrow") });
  };
  return (
    <SettingRow label={t("settings.general.tour")} help={wide ? t("settings.general.tourHelp") : t("settings.general.tourNarrow")}>
      {(labelId) => (
        <>
          {running && progress !== null && (
            <button type="button" className="btn" onClick={act(tour.resume)}>
              {t("settings.general.tourContinue", { progress: t("tour.progress", { current: progress, total: STEP_COUNT }) })}
            </button>
          )}
          <button type="button" className="btn" onClick={act(tour.start)}>
            {t("settings.general.tourStartAgain")}
          </button>
          <Switch labelledBy={labelId} checked={running} onChange={(on) => act(on ? tour.start : tour.turnOff)()} />
        </>
      )}
    </SettingRow>
  );
}
