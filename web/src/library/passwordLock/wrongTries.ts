// The limit on wrong passwords, one per page and guide: after ten wrong
// tries every further one waits 30 seconds from the last. Held in memory
// only, so a reload starts afresh.

export const FREE_WRONG_TRIES = 10;
export const WRONG_TRY_WAIT_MS = 30_000;

type Entry = { count: number; last: number };

export class WrongTries {
  private readonly entries = new Map<string, Entry>();

  constructor(private readonly now: () => number = Date.now) {}

  // Milliseconds until the next try may be checked; 0 when it may now.
  waitFor(key: string): number {
    const entry = this.entries.get(key);
    if (!entry || entry.count < FREE_WRONG_TRIES) return 0;
    return Math.max(0, entry.last + WRONG_TRY_WAIT_MS - this.now());
  }

  failed(key: string): void {
    const count = (this.entries.get(key)?.count ?? 0) + 1;
    this.entries.set(key, { count, last: this.now() });
  }

  succeeded(key: string): void {
    this.entries.delete(key);
  }
}

// The wait as the user reads it: whole seconds, rounded up.
export const waitSeconds = (ms: number): number => Math.ceil(ms / 1000);
