// The Brands section of the settings: the built-in brand and the stored
// ones, with their row actions, the editor, and brand file export and import.
import { useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";

import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import { describeFailure, type Lookup } from "../shell/errors";
import { clean_file_name } from "../shell/fileNames";
import type { ToastMessage } from "../ui/Toast";
import { BrandEditor, logoPaper, logoSource } from "./BrandEditor";
import { read_brand_file, rasterise_svg, write_brand_file, type Rasterise } from "./brandFile";
import { BUILT_IN_BRAND_ID, duplicate_brand, new_brand_profile, type BrandProfile } from "./brandProfile";
import { fontChecker, type BrandStore } from "./brandStore";
import { usePagePolicy } from "./context";
import { sectionHeading, sectionLook, sectionNote } from "./controls";

type Notify = (message: Omit<ToastMessage, "id">) => void;

type BrandsSectionProps = {
  store: BrandStore;
  platform: Pick<PlatformBridge, "readBrandFile" | "writeBrandFile" | "checkFont">;
  library: Pick<LibraryBridge, "pickSaveLocation" | "pickFile">;
  notify: Notify;
  rasterise?: Rasterise;
};

type Editing = { profile: BrandProfile; title: string };

// A round colour sample.
// A colour may be as dark as the card: a ring around each swatch reads in
// either theme.
const swatch = "inline-block size-5 rounded-full border border-line outline outline-offset-1 outline-secondary";

export function BrandsSection({ store, platform, library, notify, rasterise = rasterise_svg }: BrandsSectionProps) {
  const { t, i18n } = useTranslation();
  const policy = usePagePolicy();
  const state = useSyncExternalStore(store.subscribe, store.snapshot);
  const [editing, setEditing] = useState<Editing | null>(null);
  const lookup: Lookup = (key, values) => (i18n.exists(key) ? i18n.t(key, values) : undefined);
  const checkFont = fontChecker(platform);
  const filters = [{ name: t("brands.fileFilter"), extensions: ["zuvbrand"] }];
  const brands = store.listed();
  const policyDefault = policy.defaultPdfBrand !== null;

  const save = async (profile: BrandProfile) => {
    try {
      await store.save(profile);
      setEditing(null);
    } catch (failure) {
      notify({ kind: "error", text: describeFailure(failure, "brands.failed", lookup) });
    }
  };

  const exportBrand = async (brand: BrandProfile) => {
    const path = await library.pickSaveLocation(t("brands.exportTitle"), `${clean_file_name(brand.name, "Brand")}.zuvbrand`, filters);
    if (!path) return;
    try {
      await platform.writeBrandFile(path, write_brand_file(brand));
      notify({ text: t("brands.exported", { name: brand.name }) });
    } catch (failure) {
      notify({ kind: "error", text: describeFailure(failure, "brands.failed", lookup) });
    }
  };

  const importBrand = async () => {
    const path = await library.pickFile(t("brands.importTitle"), filters);
    if (!path) return;
    try {
      const text = await platform.readBrandFile(path);
      if (typeof text !== "string") throw new TypeError("no text");
      const { profile, droppedFonts } = await read_brand_file(text, checkFont, rasterise);
      if (store.isManaged(profile.id)) {
        notify({ text: t("brands.managedImport") });
        return;
      }
      const stored = store.snapshot().brands.find((brand) => brand.id === profile.id);
      if (stored && stored.version >= profile.version) {
        notify({ text: t("brands.alreadyCurrent", { name: profile.name }) });
        return;
      }
      await store.save(profile);
      const done = stored ? t("brands.importUpdated", { name: profile.name }) : t("brands.imported", { name: profile.name });
      notify({ text: [done, ...droppedFonts.map((family) => t("brands.fontDropped", { family }))].join(" ") });
    } catch {
      notify({ kind: "error", text: t("brands.importInvalid") });
    }
  };

  const deleteBrand = async (brand: BrandProfile) => {
    try {
      await store.remove(brand.id);
    } catch (failure) {
      notify({ kind: "error", text: describeFailure(failure, "brands.failed", lookup) });
      return;
    }
    // Undo saves the profile again only while no brand of its id is stored:
    // one imported since, or stored by another window, is not written over.
    // It is withdrawn once the page sees one, and pressed, it asks the
    // application first.
    const absent = () => store.find(brand.id) === undefined;
    const undo = async () => {
      try {
        if (await store.storedNow(brand.id)) {
          notify({ text: t("library.undoOutdated", { title: brand.name }) });
          return;
        }
        await store.save(brand);
      } catch (failure) {
        notify({ kind: "error", text: describeFailure(failure, "brands.failed", lookup) });
      }
    };
    notify({
      text: t("brands.deleted", { name: brand.name }),
      action: { label: t("common.undo"), run: () => void undo(), standing: { holds: absent, watch: store.subscribe } },
    });
  };

  return (
    <section className={sectionLook} aria-label={t("settings.sections.brands")}>
      <h2 className={sectionHeading}>{t("settings.sections.brands")}</h2>
      <p className={sectionNote}>{t("brands.intro")}</p>
      <ul className="my-3 flex flex-col gap-2" aria-label={t("settings.sections.brands")}>
        {brands.map((brand) => {
          const builtIn = brand.id === BUILT_IN_BRAND_ID;
          const managed = store.isManaged(brand.id);
          const isDefault = brand.id === state.defaultBrand || (builtIn && !brands.some((b) => b.id === state.defaultBrand));
          return (
            <li key={brand.id} className="flex flex-wrap items-center gap-2 rounded-[0.625rem] border border-line bg-background px-3 py-2" aria-label={brand.name} data-brand={brand.id}>
              {brand.coverLogo ? (
                <img className={`h-8 w-16 rounded-md object-contain ${logoPaper}`} src={logoSource(brand.coverLogo)} alt="" />
              ) : (
                <span className="h-8 w-16 rounded-md border border-line outline outline-offset-1 outline-secondary" style={{ background: brand.primary }} />
              )}
              <span className="min-w-0 font-bold text-navy wrap-anywhere">{brand.name}</span>
              {builtIn && <span className="chip">{t("brands.builtIn")}</span>}
              {isDefault && <span className="chip bg-selected text-link">{t("brands.default")}</span>}
              {managed && <span className="chip">{t("settings.managed")}</span>}
              <span className={swatch} style={{ background: brand.primary }} title={brand.primary} />
              <span className={swatch} style={{ background: brand.accent }} title={brand.accent} />
              <span className="ms-auto flex flex-wrap gap-1.5">
                {!isDefault && !policyDefault && (
                  <button type="button" className="btn" onClick={() => store.set_default_brand(brand.id)}>
                    {t("brands.makeDefault")}
                  </button>
                )}
                <button
                  type="button"
                  className="btn"
                  aria-label={t("brands.duplicateOne", { name: brand.name })}
                  onClick={() =>
                    setEditing({ profile: duplicate_brand(brand, t("brands.copyName", { name: brand.name })), title: t("brands.newTitle") })
                  }
                >
                  {t("brands.duplicate")}
                </button>
                {!builtIn && !managed && (
                  <>
                    <button
                      type="button"
                      className="btn"
                      aria-label={t("brands.editTitle", { name: brand.name })}
                      onClick={() => setEditing({ profile: brand, title: t("brands.editTitle", { name: brand.name }) })}
                    >
                      {t("brands.edit")}
                    </button>
                    <button type="button" className="btn" aria-label={t("brands.exportOne", { name: brand.name })} onClick={() => void exportBrand(brand)}>
                      {t("brands.export")}
                    </button>
                    <button type="button" className="btn btn-danger" onClick={() => void deleteBrand(brand)}>
                      {t("brands.delete")}
                    </button>
                  </>
                )}
              </span>
            </li>
          );
        })}
      </ul>
      <div className="mt-2 flex flex-wrap gap-2">
        <button type="button" className="btn btn-primary" onClick={() => setEditing({ profile: new_brand_profile(), title: t("brands.newTitle") })}>
          {t("brands.add")}
        </button>
        <button type="button" className="btn" onClick={() => void importBrand()}>
          {t("brands.import")}
        </button>
      </div>
      {editing && (
        <BrandEditor
          initial={editing.profile}
          title={editing.title}
          checkFont={checkFont}
          rasterise={rasterise}
          onSave={(profile) => void save(profile)}
          onCancel={() => setEditing(null)}
        />
      )}
    </section>
  );
}
