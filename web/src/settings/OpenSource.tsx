// The open-source part of the About section: the licence summary and, opened,
// every component by group, each name opening its page in the group's
// package index.
import { useTranslation } from "react-i18next";

import type { PlatformBridge } from "../shell/bridge";
import { sectionNote, settingsCard } from "./controls";
import { licenceSummary, normalLicence, OPEN_SOURCE, type ComponentGroup } from "./openSource";

type OpenSourceProps = { platform: Pick<PlatformBridge, "openWebPage">; groups?: readonly ComponentGroup[] };

export function OpenSource({ platform, groups = OPEN_SOURCE }: OpenSourceProps) {
  const { t } = useTranslation();
  const all = groups.flatMap((group) => group.components);
  const { top, more } = licenceSummary(all);
  const licences = [
    ...top.map(({ licence, count }) => `${count} ${licence}`),
    ...(more > 0 ? [t("settings.about.openSourceMore", { count: more })] : []),
  ].join(", ");
  return (
    <div className="mt-4">
      <h3 className="font-heading text-base text-navy">{t("settings.about.openSource")}</h3>
      <p className={sectionNote}>{t("settings.about.openSourceIntro", { count: all.length, licences })}</p>
      <p className={sectionNote}>{t("settings.about.openSourceNote")}</p>
      <details className={settingsCard}>
        <summary className="text-navy">{t("settings.about.openSourceShow", { count: all.length })}</summary>
        {groups.map((group) => (
          <details key={group.key} className="mt-2">
            <summary className="font-semibold">{t(`settings.about.ecosystem.${group.texts}.title`, { count: group.components.length })}</summary>
            <p className={sectionNote}>{t(`settings.about.ecosystem.${group.texts}.help`)}</p>
            <table className="w-full text-sm [&_td]:px-2 [&_td]:py-1 [&_th]:px-2 [&_th]:py-1 [&_th]:text-left">
              <colgroup>
                <col className="w-[45%]" />
                <col className="w-[20%]" />
                <col />
              </colgroup>
              <thead>
                <tr>
                  <th scope="col">{t("settings.about.component")}</th>
                  <th scope="col">{t("settings.about.componentVersion")}</th>
                  <th scope="col">{t("settings.about.componentLicence")}</th>
                </tr>
              </thead>
              <tbody>
                {group.components.map((component) => (
                  <tr key={component.name}>
                    <td>
                      <button
                        type="button"
                        className="text-left text-navy underline"
                        title={t("settings.about.componentPage", { name: component.name })}
                        onClick={() => void platform.openWebPage(group.key, component.name).catch(() => undefined)}
                      >
                        {component.name}
                      </button>
                    </td>
                    <td className="font-mono">{component.version}</td>
                    <td>{normalLicence(component.licence)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </details>
        ))}
      </details>
    </div>
  );
}
