// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

import { createPlatformBridge } from "../shell/bridge";
import { capabilitiesFor } from "../shell/capabilities";
import { fakeTransport } from "../shell/fakeTransport";
import { DEFAULT_POLICY, type PagePolicy } from "../shell/policy";
import { KEY_PREFIX } from "../shell/storage";
import { BrandStore, MANAGED_RETRY_MS } from "./brandStore";
import { interface_colours } from "./colours";
import { brandFileText, brandFixture, fakeRasterise } from "./testBrands";

type Answers = Parameters<typeof fakeTransport>[0];

function storeWith(answers: Answers, policy: Partial<PagePolicy> = {}, prefersDark: MediaQueryList | null = null) {
  const fake = fakeTransport(answers);
  const bridge = createPlatformBridge(fake.transport, capabilitiesFor("Windows"));
  const root = document.createElement("html");
  const events = new EventTarget();
  const store = new BrandStore(bridge, { ...DEFAULT_POLICY, ...policy }, { root, events, rasterise: fakeRasterise, prefersDark });
  return { store, root, events, calls: fake.calls };
}

const commands = (calls: { command: string }[]) => calls.map((call) => call.command);

afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

describe("the brand list", () => {
  it("keeps the stored profiles that pass the check, without the built-in id", async () => {
    const { store } = storeWith({
      brands_list: [brandFixture(), brandFixture({ id: "zuvrak" }), brandFixture({ id: "bad", primary: "red" }), brandFixture({ id: "b", name: "B" })],
    });
    await store.refresh();
    expect(store.snapshot().brands.map((b) => b.id)).toEqual(["client-a", "b"]);
    expect(store.listed().map((b) => b.id)).toEqual(["zuvrak", "client-a", "b"]);
  });

  it("is empty when the list fails", async () => {
    const { store } = storeWith({ brands_list: () => Promise.reject({ code: "storage", message: "no" }) });
    await store.refresh();
    expect(store.snapshot().brands).toEqual([]);
  });

  it("makes the built-in brand the default when the default is deleted", async () => {
    localStorage.setItem(`${KEY_PREFIX}default-brand`, "client-a");
    const { store, calls } = storeWith({ brands_list: [] });
    expect(store.default_brand_id()).toBe("client-a");
    await store.remove("client-a");
    expect(store.default_brand_id()).toBe("zuvrak");
    expect(calls.find((c) => c.command === "brands_delete")?.args).toEqual({ id: "client-a" });
    // Another brand's deletion leaves the default alone.
    store.set_default_brand("other");
    await store.remove("client-a");
    expect(store.snapshot().defaultBrand).toBe("other");
  });

  it("takes the policy's default brand over the stored one", () => {
    localStorage.setItem(`${KEY_PREFIX}default-brand`, "client-a");
    const { store } = storeWith({}, { defaultPdfBrand: "org" });
    expect(store.default_brand_id()).toBe("org");
  });
});

describe("interface colours", () => {
  const fixture = brandFixture();
  const lightColours = interface_colours(fixture as never, false);

  it("are set for the chosen brand and removed for the built-in one", async () => {
    const { store, root } = storeWith({ brands_list: [fixture] });
    await store.refresh();
    store.chooseAppColours("client-a");
    expect(root.style.getPropertyValue("--zuvrak-selected")).toBe(lightColours["--zuvrak-selected"]);
    expect(localStorage.getItem(`${KEY_PREFIX}app-colours`)).toBe("client-a");
    store.chooseAppColours("zuvrak");
    expect(root.style.getPropertyValue("--zuvrak-selected")).toBe("");
    store.chooseAppColours("gone");
    expect(root.style.getPropertyValue("--zuvrak-navy")).toBe("");
  });

  it("follow the policy's brand even after the user picks another", async () => {
    const { store, root } = storeWith({ brands_list: [fixture, brandFixture({ id: "b", primary: "#004400" })] }, { appColoursBrand: "client-a" });
    await store.refresh();
    expect(root.style.getPropertyValue("--zuvrak-sidebar")).toBe(lightColours["--zuvrak-sidebar"]);
    store.chooseAppColours("b");
    expect(store.snapshot().appColours).toBe("client-a");
    expect(root.style.getPropertyValue("--zuvrak-sidebar")).toBe(lightColours["--zuvrak-sidebar"]);
  });

  it("follow the system's dark preference and the document's theme", async () => {
    let dark = false;
    const changes = new EventTarget();
    Object.defineProperty(changes, "matches", { get: () => dark });
    const query = changes as unknown as MediaQueryList;
    localStorage.setItem(`${KEY_PREFIX}app-colours`, "client-a");
    const { store, root } = storeWith({ brands_list: [fixture] }, {}, query);
    await store.refresh();
    const darkColours = interface_colours(fixture as never, true);
    expect(root.style.getPropertyValue("--zuvrak-selected")).toBe(lightColours["--zuvrak-selected"]);
    dark = true;
    changes.dispatchEvent(new Event("change"));
    expect(root.style.getPropertyValue("--zuvrak-selected")).toBe(darkColours["--zuvrak-selected"]);
    root.setAttribute("data-theme", "light"); // the user's theme wins over the system
    await Promise.resolve(); // the attribute watch reports after the change
    expect(root.style.getPropertyValue("--zuvrak-selected")).toBe(lightColours["--zuvrak-selected"]);
    store.dispose();
  });
});

describe("brands the organisation deploys", () => {
  it("stores a listed file whose stored copy is older, and retries an unread one", async () => {
    vi.useFakeTimers();
    let secondReadable = false;
    const { store, events, calls } = storeWith(
      {
        brands_list: [brandFixture({ id: "org-a", version: 1 })],
        brands_managed_ids: ["org-old"],
        brands_read_file: ({ args }: { args?: Record<string, unknown> }) => {
          if (args?.path === "C:\\Brands\\a.zuvbrand") return brandFileText({ id: "org-a", version: 2 });
          if (secondReadable) return brandFileText({ id: "org-b", version: 1 });
          return Promise.reject({ code: "storage", message: "The network path was not found." });
        },
      },
      { brandProfiles: ["C:\\Brands\\a.zuvbrand", "\\\\server\\brands\\b.zuvbrand"] },
    );
    await store.refresh();
    await store.sync_managed_brands();
    const saved = calls.filter((c) => c.command === "brands_save_managed").map((c) => (c.args?.profile as { id: string }).id);
    expect(saved).toEqual(["org-a"]);
    expect(store.snapshot().managedBrandIds).toEqual(["org-a", "org-old"]);
    expect(commands(calls).filter((c) => c === "brands_list")).toHaveLength(2); // refreshed after the change

    const reads = () => calls.filter((c) => c.command === "brands_read_file").length;
    expect(reads()).toBe(2);
    await vi.advanceTimersByTimeAsync(MANAGED_RETRY_MS - 1);
    expect(reads()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(reads()).toBe(4);

    events.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    expect(reads()).toBe(6);

    secondReadable = true;
    events.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(reads()).toBe(8);
    expect(store.snapshot().managedBrandIds).toEqual(["org-a", "org-b", "org-old"]);
    // Everything read: no more tries.
    await vi.advanceTimersByTimeAsync(MANAGED_RETRY_MS * 3);
    events.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    expect(reads()).toBe(8);
    store.dispose();
  });

  it("leaves a stored copy of the same or a newer version alone", async () => {
    const { store, calls } = storeWith(
      { brands_list: [brandFixture({ id: "org-a", version: 5 })], brands_read_file: brandFileText({ id: "org-a", version: 5 }) },
      { brandProfiles: ["C:\\a.zuvbrand"] },
    );
    await store.refresh();
    await store.sync_managed_brands();
    expect(commands(calls)).not.toContain("brands_save_managed");
    expect(store.isManaged("org-a")).toBe(true);
  });
});
