// The words of the comments panel's fields: a new comment and each reply,
// kept for as long as the editor is open (the panel may close and open
// again). Words sent to the application and not taken (the send failed, or
// has no answer yet) are unstored work: the editor registers them with the
// page's owner of unstored work (`holding`), so that leaving, closing,
// quitting and reloading wait for a send under way and ask about one that
// failed. Sent again and taken, or emptied by the user, they are no longer
// held.
import { UNSAVED_EDITS } from "./editingStore";
import type { Holding } from "./unstored";

type Field = { text: string; sentAt: number | null; sending: Promise<unknown> | null; failed: boolean };

// The field of a new comment; a reply's is "reply:" and its thread's id.
export const NEW_COMMENT = "new";
export const replyField = (threadId: string) => `reply:${threadId}`;

export class CommentDrafts {
  private fields = new Map<string, Field>();
  private readonly listeners = new Set<() => void>();
  private version = 0;

  text(key: string): string {
    return this.fields.get(key)?.text ?? "";
  }

  // The thread whose reply waits unstored (its field is shown open again).
  heldReply(): string | null {
    for (const [key, field] of this.fields) if (key.startsWith("reply:") && this.held(field)) return key.slice("reply:".length);
    return null;
  }

  setText(key: string, text: string): void {
    const field = this.fields.get(key) ?? { text: "", sentAt: null, sending: null, failed: false };
    this.fields.set(key, { ...field, text });
    this.changed();
  }

  // Sends the field's words; taken, the field is emptied, else its words
  // stay, held as not stored, and the failure is passed on.
  async send(key: string, run: () => Promise<unknown>): Promise<void> {
    const sending = run();
    this.fields.set(key, { text: this.text(key), sentAt: Date.now(), sending, failed: false });
    this.changed();
    try {
      await sending;
    } catch (failure) {
      const field = this.fields.get(key);
      if (field?.sending === sending) this.fields.set(key, { ...field, sentAt: null, sending: null, failed: true });
      this.changed();
      throw failure;
    }
    const field = this.fields.get(key);
    if (field?.sending === sending) this.fields.delete(key);
    this.changed();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  // Changes whenever a field does, for the panel to render by.
  snapshot = (): number => this.version;

  // Words sent and not taken, that are still there to be taken.
  private held(field: Field): boolean {
    return field.sending !== null || (field.failed && field.text.trim() !== "");
  }

  private changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  readonly holding: Holding = {
    stored: () => ![...this.fields.values()].some((field) => this.held(field)),
    failing: () => [...this.fields.values()].some((field) => field.sending === null && field.failed && field.text.trim() !== ""),
    gone: () => false,
    unansweredSince: () => {
      const sent = [...this.fields.values()].map((field) => field.sentAt).filter((at) => at !== null);
      return sent.length > 0 ? Math.min(...sent) : null;
    },
    settle: async () => {
      for (;;) {
        const sending = [...this.fields.values()].map((field) => field.sending).filter((send) => send !== null);
        if (sending.length === 0) break;
        await Promise.allSettled(sending);
      }
      if (this.holding.failing()) throw new Error(UNSAVED_EDITS);
    },
    watch: (listener) => this.subscribe(listener),
    // Words not taken are not kept for the next page: the page asks before it goes.
    part: () => {},
  };
}

// An editor's saves with its comments' words beside them, for leaving the
// editor: the words of a send that failed are asked about too, as the
// editor's own failed saves are.
export function withComments<S extends Holding>(saves: S, comments: Holding): S {
  const both = [saves, comments];
  return {
    ...saves,
    stored: () => both.every((holding) => holding.stored()),
    failing: () => both.some((holding) => holding.failing()),
    // Only the editor's words can belong to a guide that is gone.
    gone: () => saves.gone() && !comments.failing(),
    unansweredSince: () => {
      const sent = both.map((holding) => holding.unansweredSince()).filter((at) => at !== null);
      return sent.length > 0 ? Math.min(...sent) : null;
    },
    settle: () => Promise.all(both.map((holding) => holding.settle())).then(() => undefined),
    watch: (listener) => {
      const stops = both.map((holding) => holding.watch(listener));
      return () => stops.forEach((stop) => stop());
    },
  };
}
