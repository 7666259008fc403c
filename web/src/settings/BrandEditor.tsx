// The brand editor: one profile at a time, in a dialog that Escape cancels.
// Colours are checked against white; a colour that is hard to read offers the
// nearest readable shade.
import { useId, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { toBase64 } from "../shell/base64";
import { dialogButtons, dialogProblem } from "../ui/classes";
import { Modal } from "../ui/Modal";
import { load_logo, rasterise_svg, type CheckFont, type Rasterise } from "./brandFile";
import { LAYOUTS, ORIENTATIONS, PAGE_SIZES, type BrandFont, type BrandLogo, type BrandProfile } from "./brandProfile";
import { contrast_ratio, derived_colours, HEX_COLOUR, readable_colour } from "./colours";

type ColourKey = "primary" | "accent" | "highlight";
const COLOURS: { key: ColourKey; label: string; minimum: number }[] = [
  { key: "primary", label: "brands.primary", minimum: 4.6 },
  { key: "accent", label: "brands.accent", minimum: 3 },
  { key: "highlight", label: "brands.highlight", minimum: 3 },
];
const MAX_FONT_BYTES = 3_000_000; // base64 of at most 4,000,000 characters

type BrandEditorProps = {
  initial: BrandProfile;
  title: string;
  checkFont: CheckFont;
  rasterise?: Rasterise;
  onSave: (profile: BrandProfile) => void;
  onCancel: () => void;
};

// A field's label and help; a framed group of fields; a button that opens
// the file picker of the file field inside it. The field, unseen, covers the
// button inside its border: the focus scrolls the whole button into sight,
// with the ring round it (scroll margin as wide as the border, the ring and
// its offset).
// Logos are drawn for white paper: they sit on white in either theme.
export const logoPaper = "border border-panel bg-white px-1 py-0.5";
const fieldLabel = "block text-sm font-semibold";
const brandHelp = "text-sm text-secondary";
const groupBox = "flex flex-col gap-2 rounded-lg border border-line px-3 py-2";
const fileButton =
  "btn relative has-focus-visible:outline-2 has-focus-visible:outline-offset-2 has-focus-visible:outline-focus";
const fileField = "absolute inset-0 size-full scroll-m-[5px] cursor-pointer opacity-0";

// A colour: picker (shown in lower case), hex field accepted on leaving it.
function ColourField({ label, value, onChange }: { label: string; value: string; onChange: (colour: string) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState<string | null>(null);
  return (
    <span className="flex flex-wrap items-center gap-2">
      <input type="color" className="h-9 w-12 rounded-md border border-control-line" aria-label={label} value={value.toLowerCase()} onChange={(e) => onChange(e.target.value.toUpperCase())} />
      <input
        type="text"
        className="field w-28"
        aria-label={t("brands.hexFor", { name: label })}
        value={text ?? value}
        spellCheck={false}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => {
          const typed = (text ?? value).trim();
          if (HEX_COLOUR.test(typed)) onChange(typed.toUpperCase());
          setText(null);
        }}
      />
    </span>
  );
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className={groupBox}>
      <legend className="px-1 font-bold text-navy">{title}</legend>
      {children}
    </fieldset>
  );
}

export function BrandEditor({ initial, title, checkFont, rasterise = rasterise_svg, onSave, onCancel }: BrandEditorProps) {
  const { t } = useTranslation();
  const [profile, setProfile] = useState<BrandProfile>(initial);
  const [problem, setProblem] = useState<string | null>(null);
  const nameId = useId();
  const footerId = useId();
  const change = (part: Partial<BrandProfile>) => setProfile((before) => ({ ...before, ...part }));

  const pickLogo = async (key: "coverLogo" | "pageLogo", file: File | undefined) => {
    if (!file) return;
    try {
      const logo: BrandLogo = await load_logo(file, rasterise);
      setProblem(null);
      change({ [key]: logo });
    } catch {
      setProblem(t("brands.logoInvalid"));
    }
  };

  const uploadFont = async (key: "headingFont" | "bodyFont", file: File | undefined, bold: boolean) => {
    if (!file) return;
    try {
      if (file.size > MAX_FONT_BYTES) throw new RangeError("too large");
      const bytes = new Uint8Array(await file.arrayBuffer());
      const checked = await checkFont(bytes);
      if (!checked.embeddable) {
        setProblem(t("brands.fontNotEmbeddable", { family: checked.family }));
        return;
      }
      setProblem(null);
      const data = toBase64(bytes);
      setProfile((before) => {
        const font = before[key];
        const next: BrandFont =
          bold && font?.uploaded
            ? { family: font.family, uploaded: { ...font.uploaded, bold: data } }
            : { family: checked.family.trim().slice(0, 80) || file.name, uploaded: { regular: data, bold: null } };
        return { ...before, [key]: next };
      });
    } catch {
      setProblem(t("brands.fontInvalid"));
    }
  };

  const save = () => {
    const name = profile.name.trim();
    if (name === "") return;
    const trimmed = (font: BrandFont | null): BrandFont | null => (font ? { ...font, family: font.family.trim() } : null);
    onSave({ ...profile, name, headingFont: trimmed(profile.headingFont), bodyFont: trimmed(profile.bodyFont), version: profile.version + 1 });
  };

  const logoField = (key: "coverLogo" | "pageLogo", label: string, help: string) => {
    const logo = profile[key];
    return (
      <div className="flex flex-col gap-1" role="group" aria-label={label}>
        <span className={fieldLabel}>{label}</span>
        <span className={brandHelp}>{help}</span>
        <span className="flex flex-wrap items-center gap-2">
          {logo ? (
            <img className={`max-h-12 max-w-32 object-contain ${logoPaper}`} src={logoSource(logo)} alt={t("brands.logoPreviewOf", { name: label })} />
          ) : (
            <span className={brandHelp}>{t("brands.noLogo")}</span>
          )}
          <label className={fileButton}>
            {t("brands.chooseLogo")}
            <input
              type="file"
              className={fileField}
              accept=".png,.jpg,.jpeg,.svg,image/png,image/jpeg,image/svg+xml"
              onChange={(e) => {
                void pickLogo(key, e.target.files?.[0]);
                e.target.value = "";
              }}
            />
          </label>
          {logo && (
            <button type="button" className="btn" onClick={() => change({ [key]: null })}>
              {t("brands.removeLogo")}
            </button>
          )}
        </span>
      </div>
    );
  };

  // A button that opens the file picker for a TrueType file.
  const fontFileButton = (label: string, take: (file: File | undefined) => void) => (
    <label className={fileButton}>
      {label}
      <input
        type="file"
        className={fileField}
        accept=".ttf,font/ttf"
        onChange={(e) => {
          take(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
    </label>
  );

  const fontField = (key: "headingFont" | "bodyFont", label: string) => {
    const font = profile[key];
    return (
      <div className="flex flex-col gap-1" role="group" aria-label={label}>
        <label>
          <span className={fieldLabel}>{label}</span>
          <input
            type="text"
            className="field w-full"
            value={font?.family ?? ""}
            maxLength={80}
            placeholder={t("brands.fontPlaceholder")}
            readOnly={font?.uploaded != null}
            onChange={(e) => {
              const family = e.target.value;
              change({ [key]: family.trim() === "" ? null : { family, uploaded: null } });
            }}
          />
        </label>
        <span className={brandHelp}>
          {font?.uploaded ? t("brands.fontUploaded", { name: font.family }) : font ? t("brands.fontInstalled") : null}
        </span>
        <span className="flex flex-wrap items-center gap-2">
          {fontFileButton(font?.uploaded ? t("brands.replaceFont") : t("brands.uploadFont"), (file) => void uploadFont(key, file, false))}
          {font?.uploaded &&
            fontFileButton(font.uploaded.bold ? t("brands.replaceBold") : t("brands.uploadBold"), (file) => void uploadFont(key, file, true))}
          {font && (
            <button type="button" className="btn" onClick={() => change({ [key]: null })}>
              {t("brands.removeFont")}
            </button>
          )}
        </span>
      </div>
    );
  };

  const dark = profile.dark ?? {};
  const setDark = (key: ColourKey, colour: string | undefined) => {
    const next = { ...dark };
    if (colour === undefined) delete next[key];
    else next[key] = colour;
    change({ dark: Object.keys(next).length === 0 ? null : next });
  };

  return (
    <Modal title={title} onCancel={onCancel} size="w-240 max-h-[calc(100vh-2rem)]">
      <form
        aria-label={t("brands.form")}
        onSubmit={(e) => {
          e.preventDefault();
          save();
        }}
      >
        <div className="grid grid-cols-[minmax(0,1fr)_16rem] gap-4">
          <div className="flex flex-col gap-2">
            <label htmlFor={nameId} className={fieldLabel}>
              {t("brands.name")}
            </label>
            <input
              id={nameId}
              type="text"
              className="field"
              required
              maxLength={80}
              placeholder={t("brands.namePlaceholder")}
              value={profile.name}
              onChange={(e) => change({ name: e.target.value })}
            />

            <Group title={t("brands.logos")}>
              {logoField("coverLogo", t("brands.coverLogo"), t("brands.coverLogoHelp"))}
              {logoField("pageLogo", t("brands.pageLogo"), t("brands.pageLogoHelp"))}
            </Group>

            <Group title={t("brands.colours")}>
              {COLOURS.map(({ key, label, minimum }) => {
                const name = t(label);
                const value = profile[key];
                const readable = contrast_ratio(value, "#FFFFFF") >= minimum;
                const suggestion = readable_colour(value, "#FFFFFF", minimum);
                const derived = key === "primary" ? null : derived_colours(profile.primary)[key];
                return (
                  <div key={key} className="flex flex-col gap-1" role="group" aria-label={name}>
                    <span className={fieldLabel}>{name}</span>
                    <ColourField label={name} value={value} onChange={(colour) => change({ [key]: colour })} />
                    {derived !== null && derived !== value && (
                      <button type="button" className="btn" onClick={() => change({ [key]: derived })}>
                        {t("brands.accentDerived")}
                      </button>
                    )}
                    {!readable && (
                      <p className="my-1 text-sm text-warning" role="alert">
                        {t("brands.lowContrastFor", { name })}{" "}
                        <button type="button" className="btn" onClick={() => change({ [key]: suggestion })}>
                          {t("brands.useSuggestion", { colour: suggestion })}
                        </button>
                      </p>
                    )}
                  </div>
                );
              })}
            </Group>

            <Group title={t("brands.fonts")}>
              {fontField("headingFont", t("brands.headingFont"))}
              {fontField("bodyFont", t("brands.bodyFont"))}
            </Group>

            <Group title={t("brands.pages")}>
              <label htmlFor={footerId} className={fieldLabel}>
                {t("brands.footer")}
              </label>
              <input
                id={footerId}
                type="text"
                className="field"
                maxLength={200}
                placeholder={t("brands.footerPlaceholder")}
                value={profile.footer}
                onChange={(e) => change({ footer: e.target.value })}
              />
              <label className="flex flex-col gap-1">
                <span className={fieldLabel}>{t("brands.pageSize")}</span>
                <select className="field" value={profile.pageSize} onChange={(e) => change({ pageSize: e.target.value as BrandProfile["pageSize"] })}>
                  {PAGE_SIZES.map((size) => (
                    <option key={size} value={size}>
                      {size === "A4" ? "A4" : t("brands.letter")}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1">
                <span className={fieldLabel}>{t("brands.orientation")}</span>
                <select
                  className="field"
                  value={profile.orientation}
                  onChange={(e) => change({ orientation: e.target.value as BrandProfile["orientation"] })}
                >
                  {ORIENTATIONS.map((orientation) => (
                    <option key={orientation} value={orientation}>
                      {t(`brands.${orientation}`)}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1">
                <span className={fieldLabel}>{t("brands.layout")}</span>
                <select className="field" value={profile.layout} onChange={(e) => change({ layout: e.target.value as BrandProfile["layout"] })}>
                  {LAYOUTS.map((layout) => (
                    <option key={layout} value={layout}>
                      {t(`brands.layouts.${layout}`)}
                    </option>
                  ))}
                </select>
              </label>
            </Group>

            <details className={groupBox}>
              <summary className="font-bold text-navy">{t("brands.dark")}</summary>
              <p className={brandHelp}>{t("brands.darkHelp")}</p>
              {COLOURS.map(({ key }) => {
                const label = t(`brands.dark_${key}`);
                const colour = dark[key];
                return colour === undefined ? (
                  <button key={key} type="button" className="btn" onClick={() => setDark(key, profile[key])}>
                    {label}
                  </button>
                ) : (
                  <div key={key} className="flex flex-col gap-1" role="group" aria-label={label}>
                    <span className={fieldLabel}>{label}</span>
                    <ColourField label={label} value={colour} onChange={(next) => setDark(key, next)} />
                    <button type="button" className="icon-btn" aria-label={t("brands.clearDark")} title={t("brands.clearDark")} onClick={() => setDark(key, undefined)}>
                      ×
                    </button>
                  </div>
                );
              })}
            </details>
          </div>

          <BrandPreview profile={profile} />
        </div>
        {problem && (
          <p className={dialogProblem} role="alert">
            {problem}
          </p>
        )}
        <div className={dialogButtons}>
          <button type="button" className="btn" onClick={onCancel}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="btn btn-primary" disabled={profile.name.trim() === ""}>
            {t("brands.save")}
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function logoSource(logo: BrandLogo): string {
  return logo.type === "svg" ? `data:image/svg+xml;charset=utf-8,${encodeURIComponent(logo.data)}` : logo.data;
}

// What an export in this brand looks like, roughly.
function BrandPreview({ profile }: { profile: BrandProfile }) {
  const { t } = useTranslation();
  const heading = profile.headingFont?.family ?? "Century Gothic";
  const body = profile.bodyFont?.family ?? "Aptos";
  return (
    <aside className="self-start rounded-lg border border-line bg-white p-3 text-paper-ink" aria-label={t("brands.preview")}>
      {profile.coverLogo && <img className={`max-h-12 max-w-32 object-contain ${logoPaper}`} src={logoSource(profile.coverLogo)} alt={t("brands.logoPreview")} />}
      <div className="my-2 h-1 rounded-[2px]" style={{ background: profile.accent }} />
      <h3 className="text-lg" style={{ color: profile.primary, fontFamily: `"${heading}", sans-serif` }}>{t("brands.previewTitle")}</h3>
      <div className="flex items-center gap-2 rounded-md border-2 p-1.5" style={{ fontFamily: `"${body}", sans-serif`, borderColor: profile.highlight }}>
        <span className="inline-flex size-6 flex-none items-center justify-center rounded-full text-white" style={{ background: profile.primary }}>
          1
        </span>
        {t("brands.previewStep")}
      </div>
      <footer className="mt-2 text-sm text-paper-muted">{profile.footer}</footer>
    </aside>
  );
}
