// The review dialog's options as its format offers them: the brand, the
// languages, the front pages, the PDF page, the package's originals and the
// web page's size with its preview.
import { useState } from "react";

import type { GuideDocument } from "../../documents/schema";
import type { BrandProfile } from "../../settings/brandProfile";
import { LANGUAGES } from "../../shell/languages";
import { checkBox, checkLabel, helpLine } from "../../ui/classes";
import type { ExportPicture } from "../pictures";
import { guideLanguage } from "../run/languageView";
import type { ExportChoices, ExportFormat, PageLanguages } from "../run/orchestrator";
import { exportField, exportGroup, type Translate } from "./dialogLayout";
import {
  contentsPage,
  controlPageHelp,
  initialBrand,
  languageChoices,
  moreLanguagesLabel,
  offersBrand,
  originalsBox,
  pageLanguageChoices,
  pageLanguageHelp,
  pageSettingsOf,
  webPageSize,
} from "./options";

// The options' state. The brand comes from the guide as the dialog opened
// on it (`first`) and brings its own page settings; the language is the
// guide's own.
export function useExportOptions(first: GuideDocument, doc: GuideDocument, profiles: BrandProfile[], choices: ExportChoices, t: Translate) {
  const [brandId, setBrandId] = useState(() => initialBrand(profiles, first.guide.brandProfileId, choices).id);
  const brand = profiles.find((p) => p.id === brandId) ?? profiles[0]!;
  const [pdfPage, setPdfPage] = useState(() => pageSettingsOf(brand));
  const own = guideLanguage(doc.guide);
  const [language, setLanguage] = useState(own);
  const [alsoIn, setAlsoIn] = useState<string[]>([]);
  const [pageLanguages, setPageLanguages] = useState<PageLanguages>("all");
  const contents = contentsPage(doc, t);
  const [contentsOn, setContentsOn] = useState(contents.initial);
  const [controlOn, setControlOn] = useState(false);
  const [originals, setOriginals] = useState(false);
  const originalsLock = originalsBox(choices, t);
  const chooseBrand = (id: string) => {
    const next = profiles.find((p) => p.id === id) ?? profiles[0]!;
    setBrandId(next.id);
    setPdfPage(pageSettingsOf(next));
  };
  return {
    brandId,
    brand,
    chooseBrand,
    pdfPage,
    setPdfPage,
    language,
    setLanguage,
    alsoIn,
    setAlsoIn,
    pageLanguages,
    setPageLanguages,
    contents,
    contentsOn,
    setContentsOn,
    controlOn,
    setControlOn,
    originals,
    setOriginals,
    originalsLock,
    // The originals go into the package only while the policy leaves the box free.
    withOriginals: originals && !originalsLock.disabled,
  };
}

export type ExportOptionsState = ReturnType<typeof useExportOptions>;

type ExportOptionsProps = {
  options: ExportOptionsState;
  format: ExportFormat;
  doc: GuideDocument;
  profiles: BrandProfile[];
  // A library guide rather than a recording's draft.
  saved: boolean;
  images: ReadonlyMap<string, ExportPicture>;
  optimiseForSharing: boolean;
  ready: boolean;
  working: boolean;
  t: Translate;
  onPreview: () => void;
};

export function ExportOptions({ options, format, doc, profiles, saved, images, optimiseForSharing, ready, working, t, onPreview }: ExportOptionsProps) {
  return (
    <section>
      {offersBrand(format, profiles) && (
        <label className={exportField}>
          {t("export.brand")}
          <select
            className="field"
            value={options.brand.id}
            onChange={(event) => options.chooseBrand(event.target.value)}
          >
            {profiles.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {format === "html" && (
        <label className={exportField}>
          {t("export.languages.inPage")}
          <select className="field" value={options.pageLanguages} onChange={(event) => options.setPageLanguages(event.target.value as PageLanguages)}>
            {pageLanguageChoices(doc, t).map((c) => (
              <option key={c.value} value={c.value}>
                {c.label}
              </option>
            ))}
          </select>
          <small>{pageLanguageHelp(options.pageLanguages, doc, t)}</small>
        </label>
      )}
      {format !== "html" && format !== "zuvpavix" && (
        <label className={exportField}>
          {t("export.languages.language")}
          <select className="field" value={options.language} onChange={(event) => options.setLanguage(event.target.value)}>
            {languageChoices(doc, t).map((c) => (
              <option key={c.value} value={c.value}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
      )}
      {(format === "pdf" || format === "docx") && (
        <details className="mb-2">
          <summary className="mb-1">{moreLanguagesLabel(options.alsoIn.length, t)}</summary>
          <small className={helpLine}>{t("export.languages.moreHelp")}</small>
          <div className="max-h-40 overflow-auto">
            {LANGUAGES.filter((l) => l.code !== options.language).map((l) => (
              <label key={l.code} className={checkLabel}>
                <input
                  type="checkbox"
                  className={checkBox}
                  checked={options.alsoIn.includes(l.code)}
                  onChange={(event) => options.setAlsoIn(event.target.checked ? [...options.alsoIn, l.code] : options.alsoIn.filter((c) => c !== l.code))}
                />
                {l.name}
              </label>
            ))}
          </div>
        </details>
      )}
      {(format === "pdf" || format === "docx") && (
        <fieldset className={exportGroup}>
          <legend className="mb-1 font-semibold">{t("export.frontPages")}</legend>
          {options.contents.offered && (
            <label className={checkLabel}>
              <input type="checkbox" className={checkBox} checked={options.contentsOn} onChange={(event) => options.setContentsOn(event.target.checked)} />
              <span>
                {t("export.contentsPage")}
                <small className={helpLine}>{options.contents.help}</small>
              </span>
            </label>
          )}
          <label className={checkLabel}>
            <input type="checkbox" className={checkBox} checked={options.controlOn} onChange={(event) => options.setControlOn(event.target.checked)} />
            <span>
              {t("export.controlPage")}
              <small className={helpLine}>{controlPageHelp(saved, t)}</small>
            </span>
          </label>
        </fieldset>
      )}
      {format === "pdf" && (
        <fieldset className={exportGroup}>
          <legend className="mb-1 font-semibold">{t("export.page")}</legend>
          <label className={exportField}>
            {t("export.pageSize")}
            <select className="field" value={options.pdfPage.pageSize} onChange={(event) => options.setPdfPage({ ...options.pdfPage, pageSize: event.target.value as typeof options.pdfPage.pageSize })}>
              <option value="A4">{t("export.a4")}</option>
              <option value="LETTER">{t("export.letter")}</option>
            </select>
          </label>
          <label className={exportField}>
            {t("export.orientation")}
            <select
              className="field"
              value={options.pdfPage.orientation}
              onChange={(event) => options.setPdfPage({ ...options.pdfPage, orientation: event.target.value as typeof options.pdfPage.orientation })}
            >
              <option value="portrait">{t("export.portrait")}</option>
              <option value="landscape">{t("export.landscape")}</option>
            </select>
          </label>
          <label className={exportField}>
            {t("export.layout")}
            <select className="field" value={options.pdfPage.layout} onChange={(event) => options.setPdfPage({ ...options.pdfPage, layout: event.target.value as typeof options.pdfPage.layout })}>
              <option value="standard">{t("export.standard")}</option>
              <option value="page">{t("export.layoutPage")}</option>
              <option value="compact">{t("export.compact")}</option>
            </select>
          </label>
          <small className={helpLine}>{t("export.publicSector")}</small>
        </fieldset>
      )}
      {format === "zuvpavix" && (
        <div className={exportGroup}>
          <p>{t("export.zuvpavix.blurredForGood")}</p>
          <label className={checkLabel}>
            <input type="checkbox" className={checkBox} checked={options.withOriginals} disabled={options.originalsLock.disabled} onChange={(event) => options.setOriginals(event.target.checked)} />
            <span>
              {t("export.zuvpavix.originals")}
              {options.originalsLock.note && <small className={helpLine}>{options.originalsLock.note}</small>}
            </span>
          </label>
          {options.withOriginals && <p className="text-recording">{t("export.zuvpavix.originalsWarning")}</p>}
        </div>
      )}
      {format === "html" && (
        <div className={`${exportGroup} items-start`}>
          <p>{webPageSize(images, optimiseForSharing, t)}</p>
          {optimiseForSharing && <small className={helpLine}>{t("export.optimised")}</small>}
          <small className={helpLine}>{t("export.webWorks")}</small>
          <button type="button" className="btn" disabled={!ready} aria-disabled={working} onClick={onPreview}>
            {t("export.preview")}
          </button>
        </div>
      )}
    </section>
  );
}
