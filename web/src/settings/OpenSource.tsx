// The open-source part of the About section: the licence summary and, opened,
// every component by group, each name opening its page in the group's
// package index.
import { useTranslation } from "react-i18next";

import type { PlatformBridge } from "../shell/bridge";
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
    <div className="open-source">
      <h3 className="font-heading">{t("settings.about.openSource")}</h3>
      <p className="settings-intro">{t("settings.about.openSourceIntro", { count: all.length, licences })}</p>
      <p className="settings-note">{t("settings.about.openSourceNote")}</p>
      <details className="settings-card">
        <summary>{t("settings.about.openSourceShow", { count: all.length })}</summary>
        {groups.map((group) => (
          <details key={group.key} className="open-source-group">
            <summary>{t(`settings.about.ecosystem.${group.texts}.title`, { count: group.components.length })}</summary>
            <p className="settings-note">{t(`settings.about.ecosystem.${group.texts}.help`)}</p>
            <table className="open-source-table">
              <colgroup>
                <col className="open-source-name" />
                <col className="open-source-version" />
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
                        className="btn-link"
                        title={t("settings.about.componentPage", { name: component.name })}
                        onClick={() => void platform.openWebPage(group.key, component.name).catch(() => undefined)}
                      >
                        {component.name}
                      </button>
                    </td>
                    <td className="open-source-version">{component.version}</td>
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
