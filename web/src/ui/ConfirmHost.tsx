// The page's yes-or-no questions. Screens ask through one `Confirmations`;
// the `ConfirmHost` shown in the main window attaches to it and answers each
// question when its dialog closes, one at a time in the order asked. With no
// host attached a question answers "no" at once. A question may list
// `lines` (what answering yes would change) under its text.
//
//   if (await confirmations.ask({ title, body, yes: t("library.deleteForGood") })) …
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

import { dialogButtons } from "./classes";
import { Modal } from "./Modal";

export type ConfirmRequest = { title: string; body: string; yes: string; no?: string; danger?: boolean; lines?: readonly string[] };
type Asked = { id: number; request: ConfirmRequest; answer: (yes: boolean) => void };

export class Confirmations {
  private host: ((asked: Asked) => void) | null = null;
  private next = 0;

  attach(host: (asked: Asked) => void): () => void {
    this.host = host;
    return () => {
      if (this.host === host) this.host = null;
    };
  }

  // Whether a host shows the questions.
  get hasHost(): boolean {
    return this.host !== null;
  }

  ask = (request: ConfirmRequest): Promise<boolean> => {
    const host = this.host;
    if (host === null) return Promise.resolve(false);
    return new Promise((answer) => host({ id: ++this.next, request, answer }));
  };
}

export function ConfirmHost({ confirmations }: { confirmations: Confirmations }) {
  const { t } = useTranslation();
  const [queue, setQueue] = useState<Asked[]>([]);
  useEffect(() => {
    const detach = confirmations.attach((asked) => setQueue((waiting) => [...waiting, asked]));
    return () => {
      detach();
      // Questions left open when the host goes answer "no".
      setQueue((waiting) => {
        for (const asked of waiting) asked.answer(false);
        return [];
      });
    };
  }, [confirmations]);

  const current = queue[0];
  if (!current) return null;
  const close = (yes: boolean) => {
    current.answer(yes);
    setQueue((waiting) => waiting.filter((asked) => asked !== current));
  };
  const { title, body, yes, no, danger, lines } = current.request;
  return (
    <Modal key={current.id} title={title} description={body} onCancel={() => close(false)}>
      {lines && lines.length > 0 && (
        // However many, the lines scroll inside their box: the answers stay in sight.
        <ul className="confirm-lines my-2 max-h-[40vh] overflow-y-auto whitespace-pre-line">
          {lines.map((line, index) => (
            <li key={index}>{line}</li>
          ))}
        </ul>
      )}
      <div className={dialogButtons}>
        <button type="button" className="btn" onClick={() => close(false)}>
          {no ?? t("common.cancel")}
        </button>
        <button type="button" className={danger ? "btn btn-danger" : "btn btn-primary"} onClick={() => close(true)}>
          {yes}
        </button>
      </div>
    </Modal>
  );
}
