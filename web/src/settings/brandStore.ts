// The main window's brand store: the stored brand profiles that pass the
// page's check, the ids the organisation manages, the default brand for
// exports and the brand whose colours tint the interface. It also keeps the
// organisation's brand files stored (`sync_managed_brands`).
import type { PlatformBridge } from "../shell/bridge";
import { loadSetting, storeSetting } from "../shell/keys";
import type { PagePolicy } from "../shell/policy";
import { read_brand_file, rasterise_svg, type CheckFont, type FontCheck, type Rasterise } from "./brandFile";
import { BUILT_IN_BRAND, BUILT_IN_BRAND_ID, check_brand_profile, type BrandProfile } from "./brandProfile";
import { interface_colours, show_interface_colours } from "./colours";

export type BrandBridge = Pick<
  PlatformBridge,
  "listBrands" | "managedBrandIds" | "saveBrand" | "saveManagedBrand" | "deleteBrand" | "readBrandFile" | "checkFont"
>;

export type BrandState = {
  brands: BrandProfile[]; // stored, checked, without the built-in id
  managedBrandIds: string[];
  defaultBrand: string;
  appColours: string;
};

// How long to wait before reading unread organisation brand files again.
export const MANAGED_RETRY_MS = 180_000;

type BrandStoreOptions = {
  root?: HTMLElement;
  events?: EventTarget; // where "focus" and "online" arrive
  rasterise?: Rasterise;
  prefersDark?: MediaQueryList | null;
};

const isFontCheck = (value: unknown): value is FontCheck =>
  typeof value === "object" &&
  value !== null &&
  typeof (value as FontCheck).family === "string" &&
  typeof (value as FontCheck).embeddable === "boolean";

// The application's font check, with its answer checked.
export function fontChecker(bridge: Pick<PlatformBridge, "checkFont">): CheckFont {
  return async (bytes) => {
    const answer = await bridge.checkFont(bytes);
    if (!isFontCheck(answer)) throw new TypeError("The font check gave no answer.");
    return answer;
  };
}

export class BrandStore {
  private state: BrandState;
  private readonly listeners = new Set<() => void>();
  private readonly root: HTMLElement;
  private readonly events: EventTarget;
  private readonly rasterise: Rasterise;
  private readonly prefersDark: MediaQueryList | null;
  private readonly themeWatch: MutationObserver | null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private retrying = false;
  private disposed = false;

  constructor(
    private readonly bridge: BrandBridge,
    private readonly policy: PagePolicy,
    options: BrandStoreOptions = {},
  ) {
    this.root = options.root ?? document.documentElement;
    this.events = options.events ?? window;
    this.rasterise = options.rasterise ?? rasterise_svg;
    this.prefersDark =
      options.prefersDark !== undefined
        ? options.prefersDark
        : typeof window.matchMedia === "function"
          ? window.matchMedia("(prefers-color-scheme: dark)")
          : null;
    this.state = { brands: [], managedBrandIds: [], defaultBrand: this.default_brand_id(), appColours: loadSetting("app-colours", policy) };
    this.prefersDark?.addEventListener("change", this.showColours);
    this.themeWatch = typeof MutationObserver === "function" ? new MutationObserver(this.showColours) : null;
    this.themeWatch?.observe(this.root, { attributes: true, attributeFilter: ["data-theme"] });
  }

  dispose(): void {
    this.disposed = true;
    this.prefersDark?.removeEventListener("change", this.showColours);
    this.themeWatch?.disconnect();
    this.stopRetrying();
    this.listeners.clear();
  }

  snapshot = (): BrandState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // The built-in brand followed by the stored ones.
  listed(): BrandProfile[] {
    return [BUILT_IN_BRAND as BrandProfile, ...this.state.brands];
  }

  find(id: string): BrandProfile | undefined {
    return this.listed().find((brand) => brand.id === id);
  }

  isManaged(id: string): boolean {
    return this.state.managedBrandIds.includes(id);
  }

  // Reads the stored profiles again; a failing list gives none.
  async refresh(): Promise<void> {
    let answer: unknown;
    try {
      answer = await this.bridge.listBrands();
    } catch {
      answer = [];
    }
    this.take(answer);
  }

  // Whether the application stores a profile of this id now, checked or not
  // (the stored ones are read again on the way); rejects when it cannot say.
  async storedNow(id: string): Promise<boolean> {
    const answer = await this.bridge.listBrands();
    if (!Array.isArray(answer)) throw new TypeError("The brands are not a list.");
    this.take(answer);
    return answer.some((entry) => (entry as { id?: unknown } | null)?.id === id);
  }

  private take(answer: unknown): void {
    const brands: BrandProfile[] = [];
    for (const entry of Array.isArray(answer) ? answer : []) {
      const checked = check_brand_profile(entry);
      if (checked.ok && checked.profile.id !== BUILT_IN_BRAND_ID) brands.push(checked.profile);
    }
    this.set({ brands });
    this.showColours();
  }

  // The stored profiles, then the organisation's brand files.
  async reload(): Promise<void> {
    await this.refresh();
    await this.sync_managed_brands();
  }

  // ---- default brand and interface colours ------------------------------------------

  default_brand_id(): string {
    return loadSetting("default-brand", this.policy);
  }

  set_default_brand(id: string): void {
    storeSetting("default-brand", id);
    this.set({ defaultBrand: this.default_brand_id() });
  }

  chooseAppColours(id: string): void {
    storeSetting("app-colours", id);
    this.set({ appColours: loadSetting("app-colours", this.policy) });
    this.showColours();
  }

  private darkMode(): boolean {
    const theme = this.root.getAttribute("data-theme");
    if (theme !== null) return theme === "dark";
    return this.prefersDark?.matches ?? false;
  }

  // Sets the chosen brand's seven interface colours for the mode in use, or
  // removes them for the built-in brand and a brand that is not there.
  readonly showColours = (): void => {
    if (this.disposed) return;
    const id = this.state.appColours;
    const brand = id === BUILT_IN_BRAND_ID ? undefined : this.state.brands.find((b) => b.id === id);
    show_interface_colours(brand ? interface_colours(brand, this.darkMode()) : null, this.root);
  };

  // ---- brands the organisation deploys -----------------------------------------------

  // Stores each brand file the policy lists when it is new or newer than the
  // stored one; while any file stays unread, tries again every three minutes
  // and whenever the window gets the focus or the network comes back.
  async sync_managed_brands(): Promise<void> {
    const ids: string[] = [];
    let unread = 0;
    let changed = false;
    const checkFont = fontChecker(this.bridge);
    for (const path of this.policy.brandProfiles) {
      try {
        const text = await this.bridge.readBrandFile(path);
        if (typeof text !== "string") throw new TypeError("The brand file gave no text.");
        const { profile } = await read_brand_file(text, checkFont, this.rasterise);
        ids.push(profile.id);
        const stored = this.state.brands.find((brand) => brand.id === profile.id);
        if (!stored || stored.version < profile.version) {
          await this.bridge.saveManagedBrand(profile);
          changed = true;
        }
      } catch {
        unread += 1;
      }
    }
    let managed: unknown = [];
    try {
      managed = await this.bridge.managedBrandIds();
    } catch {
      managed = [];
    }
    const all = [...ids];
    for (const id of Array.isArray(managed) ? managed : []) if (typeof id === "string" && !all.includes(id)) all.push(id);
    this.set({ managedBrandIds: all });
    if (changed) await this.refresh();
    if (unread > 0) this.retryLater();
    else this.stopRetrying();
  }

  private readonly retryNow = (): void => {
    if (this.disposed) return;
    this.stopRetrying();
    void this.sync_managed_brands();
  };

  private retryLater(): void {
    if (this.disposed) return;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = setTimeout(this.retryNow, MANAGED_RETRY_MS);
    if (!this.retrying) {
      this.retrying = true;
      this.events.addEventListener("focus", this.retryNow);
      this.events.addEventListener("online", this.retryNow);
    }
  }

  private stopRetrying(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    if (this.retrying) {
      this.retrying = false;
      this.events.removeEventListener("focus", this.retryNow);
      this.events.removeEventListener("online", this.retryNow);
    }
  }

  // ---- changes -------------------------------------------------------------------------

  async save(profile: BrandProfile): Promise<void> {
    await this.bridge.saveBrand(profile);
    await this.refresh();
  }

  // Deletes a brand; when it was the default, the built-in brand becomes the
  // default (an undone deletion does not bring that back).
  async remove(id: string): Promise<void> {
    await this.bridge.deleteBrand(id);
    if (this.default_brand_id() === id) this.set_default_brand(BUILT_IN_BRAND_ID);
    await this.refresh();
  }

  private set(change: Partial<BrandState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }
}
