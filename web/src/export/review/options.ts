// The export dialog's options: which brand, languages, front pages and
// page settings a format offers, with their first values and texts.
import type { GuideDocument } from "../../documents/schema";
import { LANGUAGES, languageName } from "../../shell/languages";
import type { Translate } from "../../library/guideProperties";
import type { BrandProfile } from "../../settings/brandProfile";
import type { ExportPicture } from "../pictures";
import type { PdfPageOptions } from "../pdf/writePdf";
import { guideLanguage, type ViewInLanguage, viewInLanguage as standInView } from "../run/languageView";
import { EXPORT_FORMATS, type ExportChoices, type ExportFormat, type PageLanguages } from "../run/orchestrator";

// Whether the format offers a brand: always, for the clipboard only when
// there is a choice, never for the package.
export function offersBrand(format: ExportFormat, profiles: readonly BrandProfile[]): boolean {
  const rule = EXPORT_FORMATS[format].brandChoice;
  return rule === "always" || (rule === "when-several" && profiles.length > 1);
}

// The guide's brand, else the default brand of the settings, else the first (built-in) profile.
export function initialBrand(profiles: readonly BrandProfile[], guideBrandId: string | null, choices: Pick<ExportChoices, "defaultBrand">): BrandProfile {
  return profiles.find((p) => p.id === guideBrandId) ?? profiles.find((p) => p.id === choices.defaultBrand) ?? profiles[0]!;
}

export const pageSettingsOf = (brand: BrandProfile): PdfPageOptions => ({
  pageSize: brand.pageSize,
  orientation: brand.orientation,
  layout: brand.layout,
});

export const headerCount = (doc: GuideDocument): number => doc.steps.filter((s) => s.kind === "block" && s.block?.type === "header").length;

// The contents page: offered with a header block, on from two.
export function contentsPage(doc: GuideDocument, t: Translate): { offered: boolean; initial: boolean; help: string } {
  const count = headerCount(doc);
  return { offered: count >= 1, initial: count >= 2, help: t("export.contentsHelp", { count }) };
}

export type Choice<T extends string> = { value: T; label: string };

export function pageLanguageChoices(doc: GuideDocument, t: Translate, view: ViewInLanguage = standInView): Choice<PageLanguages>[] {
  const own = guideLanguage(doc.guide);
  const written = LANGUAGES.filter((l) => l.code === own || view(doc, l.code).missing === 0).length;
  return [
    { value: "all", label: t("export.languages.all", { count: LANGUAGES.length }) },
    { value: "written", label: t("export.languages.written", { count: written }) },
    { value: "main", label: t("export.languages.just", { name: languageName(own) }) },
  ];
}

export const pageLanguageHelp = (choice: PageLanguages, doc: GuideDocument, t: Translate): string =>
  choice === "main" ? t("export.languages.justHelp") : t("export.languages.pageHelp", { main: languageName(guideLanguage(doc.guide)) });

// Every language by its own name, the guide's own marked.
export const languageChoices = (doc: GuideDocument, t: Translate): Choice<string>[] => {
  const own = guideLanguage(doc.guide);
  return LANGUAGES.map((l) => ({ value: l.code, label: l.code === own ? t("export.languages.mainOption", { name: l.name }) : l.name }));
};

export const moreLanguagesLabel = (count: number, t: Translate): string =>
  count === 0 ? t("export.languages.more") : t("export.languages.moreChosen", { count });

// "About 0.8 MB.": the web page's size from its prepared pictures.
export function webPageSize(images: ReadonlyMap<string, ExportPicture>, optimising: boolean, t: Translate): string {
  let bytes = 90_000;
  for (const picture of images.values()) bytes += 0.75 * picture.dataUrl.length;
  if (optimising) bytes *= 0.5;
  return t("export.webSize", { size: (bytes / 1_000_000).toFixed(1) });
}

export const controlPageHelp = (saved: boolean, t: Translate): string => t(saved ? "export.controlHelp" : "export.controlHelpDraft");

// The originals box of the package: off, and locked when the policy sets it.
export const originalsBox = (choices: Pick<ExportChoices, "originalsLocked">, t: Translate): { disabled: boolean; note: string | null } =>
  choices.originalsLocked ? { disabled: true, note: t("settings.managed") } : { disabled: false, note: null };
