// Local storage under the page's key prefix. Unavailable storage reads as no
// value and a failed write is dropped.

export const KEY_PREFIX = "zuvrak-pavix-";

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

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
}
