// The Appearance section: the light/dark switch, the brand whose colours the
// screens wear and the brand new exports use.
import { useCallback, useSyncExternalStore, type MouseEvent } from "react";
import { flushSync } from "react-dom";
import { useTranslation } from "react-i18next";

import type { ThemeChoice } from "../shell/keys";
import { linkButton } from "../ui/classes";
import { usePagePolicy } from "./context";
import { SectionHeading, sectionLook, SettingRow } from "./controls";
import type { SectionProps } from "./SettingsScreen";
import { looksDark, prefersDarkQuery, revealTheme } from "./themeReveal";

// Whether the system prefers a dark colour scheme, following its changes.
function useSystemDark(): boolean {
  const subscribe = useCallback((changed: () => void) => {
    if (typeof window.matchMedia !== "function") return () => undefined;
    const query = window.matchMedia(prefersDarkQuery);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, []);
  return useSyncExternalStore(subscribe, () => typeof window.matchMedia === "function" && window.matchMedia(prefersDarkQuery).matches);
}

export function AppearanceSection({ settings, brands }: SectionProps) {
  const { t } = useTranslation();
  const policy = usePagePolicy();
  const { theme } = useSyncExternalStore(settings.subscribe, settings.snapshot);
  const brandState = useSyncExternalStore(brands.subscribe, brands.snapshot);
  const systemDark = useSystemDark();
  const dark = looksDark(theme, systemDark);
  const listed = brands.listed();

  const changeTheme = (next: ThemeChoice, origin: Element | null) =>
    revealTheme({
      changesLook: looksDark(next, systemDark) !== dark,
      origin,
      apply: () => flushSync(() => settings.setTheme(next)),
    });

  const brandOptions = (chosen: string) => (
    <>
      {listed.map((brand) => (
        <option key={brand.id} value={brand.id}>
          {brand.name}
        </option>
      ))}
      {!listed.some((brand) => brand.id === chosen) && <option value={chosen}>{chosen}</option>}
    </>
  );

  return (
    <section className={sectionLook} aria-labelledby="settings-appearance">
      <SectionHeading section="appearance" />
      <SettingRow label={t("settings.appearance.theme")}>
        {(labelId) => (
          <div className="flex flex-col items-end gap-1">
            <button
              type="button"
              role="switch"
              className="inline-flex items-center gap-2.5 rounded-full border border-line bg-background py-1 ps-3 pe-1 text-sm text-body"
              aria-checked={dark}
              aria-labelledby={labelId}
              onClick={(event: MouseEvent<HTMLButtonElement>) => changeTheme(dark ? "light" : "dark", event.currentTarget)}
            >
              <span>{dark ? t("settings.appearance.dark") : t("settings.appearance.light")}</span>
              <span className="sky-switch" data-dark={dark || undefined} aria-hidden="true">
                <span className="sky-switch-stars" />
                <span className="sky-switch-cloud sky-switch-cloud-back" />
                <span className="sky-switch-orb" />
                <span className="sky-switch-cloud sky-switch-cloud-front" />
              </span>
            </button>
            {theme === "system" ? (
              <span className="text-[0.8125rem] text-secondary">{t("settings.appearance.following")}</span>
            ) : (
              <button type="button" className={linkButton} onClick={(event) => changeTheme("system", event.currentTarget)}>
                {t("settings.appearance.system")}
              </button>
            )}
          </div>
        )}
      </SettingRow>
      <SettingRow
        label={t("settings.appearance.appColours")}
        help={t("settings.appearance.appColoursHelp")}
        managed={policy.appColoursBrand !== null}
      >
        {(labelId) => (
          <select
            className="field"
            aria-labelledby={labelId}
            value={brandState.appColours}
            disabled={policy.appColoursBrand !== null}
            onChange={(event) => brands.chooseAppColours(event.target.value)}
          >
            {brandOptions(brandState.appColours)}
          </select>
        )}
      </SettingRow>
      <SettingRow
        label={t("settings.appearance.pdfBrand")}
        help={t("settings.appearance.pdfBrandHelp")}
        managed={policy.defaultPdfBrand !== null}
      >
        {(labelId) => (
          <select
            className="field"
            aria-labelledby={labelId}
            value={brandState.defaultBrand}
            disabled={policy.defaultPdfBrand !== null}
            onChange={(event) => brands.set_default_brand(event.target.value)}
          >
            {brandOptions(brandState.defaultBrand)}
          </select>
        )}
      </SettingRow>
    </section>
  );
}
