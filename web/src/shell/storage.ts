// Local storage under the page's key prefix. Unavailable storage reads as no
// value and a failed write is dropped.
//
// The three windows' pages share their storage. Where each window's page
// runs in a browser of its own (the Linux desktop), the application keeps
// one set of items for them all, across runs: a page joins at its start,
// before it reads anything, handing over its own items and taking the set's
// (whichever window opens first gets the latest values; a join removes
// nothing from the set), and each write here goes to the set and to the
// other windows, which take it as a storage event. Where the windows share
// one storage the framework answers the join with null and nothing is
// passed on.
import type { Transport } from "./transport";

export const KEY_PREFIX = "zuvrak-pavix-";

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// Where this window's writes go besides its own storage, once joined.
let passOn: ((key: string, value: string | null) => void) | null = null;

export function readSetting(name: string): string | null {
  try {
    return storage()?.getItem(KEY_PREFIX + name) ?? null;
  } catch {
    return null;
  }
}

export function writeSetting(name: string, value: string | null): void {
  try {
    if (value === null) storage()?.removeItem(KEY_PREFIX + name);
    else storage()?.setItem(KEY_PREFIX + name, value);
  } catch {
    // dropped on purpose
  }
  passOn?.(KEY_PREFIX + name, value);
}

// The framework's side of the shared storage.
export type StorageLink = {
  // Hands over this window's items; answers the set's, or null where the
  // windows share their storage anyway. The set's are the latest: an item
  // of this window's that is not among them was removed meanwhile.
  join(items: Record<string, string>): Promise<Record<string, string> | null>;
  set(key: string, value: string | null): Promise<unknown>;
  // Another window's write.
  onChange(handler: (key: string, value: string | null) => void): Promise<() => void>;
};

export function storageLink(transport: Transport): StorageLink {
  return {
    join: async (items) => (await transport.invoke("plugin:storage|join", { items })) as Record<string, string> | null,
    set: (key, value) => transport.invoke("plugin:storage|set", { key, value }),
    onChange: (handler) =>
      transport.listen("pavix://storage", (payload) => {
        const change = payload as { key?: unknown; value?: unknown } | null;
        if (typeof change?.key !== "string" || (typeof change.value !== "string" && change.value !== null)) return;
        handler(change.key, change.value);
      }),
  };
}

// The application's copy of what a window's page keeps of its own for the
// next page of the window (a browser may end without writing its storage).
export type JournalLink = {
  // What a page of this window kept in an earlier run of the application,
  // or null: offered until a page of the window keeps something in this run.
  kept(): Promise<Record<string, string> | null>;
  // The whole of what this page keeps now (nothing: it keeps nothing).
  keep(items: Record<string, string>): Promise<unknown>;
};

export function journalLink(transport: Transport): JournalLink {
  return {
    kept: async () => (await transport.invoke("plugin:storage|kept")) as Record<string, string> | null,
    keep: (items) => transport.invoke("plugin:storage|keep", { items }),
  };
}

function ownItems(store: Storage): Record<string, string> {
  const items: Record<string, string> = {};
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    const value = key === null ? null : store.getItem(key);
    if (key?.startsWith(KEY_PREFIX) && value !== null) items[key] = value;
  }
  return items;
}

// Takes a value another window wrote, and tells this window's listeners as
// the browser tells them of another window's write to a storage they share.
function take(store: Storage, key: string, value: string | null): void {
  const before = store.getItem(key);
  if (before === value) return;
  if (value === null) store.removeItem(key);
  else store.setItem(key, value);
  window.dispatchEvent(new StorageEvent("storage", { key, oldValue: before, newValue: value }));
}

// Joins the windows' shared storage; a failure leaves this window with its own.
export async function joinSharedStorage(link: StorageLink): Promise<void> {
  let store: Storage | null;
  try {
    store = storage();
    if (!store) return;
  } catch {
    return;
  }
  const stores = store;
  // Listening first: a write made while the join is on its way is not missed.
  let stop: (() => void) | null = null;
  try {
    stop = await link.onChange((key, value) => {
      if (key.startsWith(KEY_PREFIX)) take(stores, key, value);
    });
    const own = ownItems(stores);
    const shared = await link.join(own);
    if (shared === null) {
      stop();
      return;
    }
    for (const key of Object.keys(own)) if (!(key in shared)) take(stores, key, null);
    for (const [key, value] of Object.entries(shared)) if (key.startsWith(KEY_PREFIX)) take(stores, key, value);
    passOn = (key, value) => void link.set(key, value).catch(() => undefined);
  } catch {
    stop?.();
  }
}

// For tests: this window writes to its own storage only.
export function leaveSharedStorage(): void {
  passOn = null;
}
