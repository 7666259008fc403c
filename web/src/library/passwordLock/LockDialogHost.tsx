// The lock dialogs of the main window: unlock, new password, type the count,
// the list of locked guides, and the guide's properties. The host shows the
// requests of one `LockDialogs` one at a time, in the order they came, and
// answers each when its dialog closes.
import { useEffect, useId, useReducer, useRef, useState, type FormEvent, type Ref } from "react";
import { useTranslation } from "react-i18next";

import type { LibraryBridge } from "../../shell/bridge";
import { describeFailure } from "../../shell/errors";
import { dialogButtons, dialogField, dialogProblem } from "../../ui/classes";
import { Modal } from "../../ui/Modal";
import {
  dateTimeText,
  loadProperties,
  propertyEvents,
  propertyRows,
  type PropertiesData,
  type Translate,
} from "../guideProperties";
import {
  answerUnasked,
  type CountRequest,
  type DialogRequest,
  type LockDialogs,
  type LockedGuide,
  type ListRequest,
  type PasswordRequest,
  type PropertiesRequest,
  type UnlockRequest,
} from "./lockDialogs";
import { guideKey, PASSWORD_INPUT_LIMIT, PASSWORD_PROBLEM_TEXT, passwordProblem } from "./lockRecords";
import { waitSeconds } from "./wrongTries";

const FALLBACK = "library.actionFailed";

// The explaining lines of the lock dialogs.
const lockNote = "my-2 text-sm text-secondary";

function useTexts() {
  const { t, i18n } = useTranslation();
  const translate = t as unknown as Translate;
  const describe = (failure: unknown) =>
    describeFailure(failure, FALLBACK, (key, values) => (i18n.exists(key) ? i18n.t(key, values) : undefined));
  const lockedBy = (guide: LockedGuide) =>
    translate("locks.lockedBy", { name: guide.locked.by, date: dateTimeText(guide.locked.at, i18n.language) });
  // Why a password was not taken: wrong, or too many wrong ones.
  const refusal = (result: Refusal) =>
    result.kind === "wrong" ? translate("locks.wrong") : translate("locks.wait", { seconds: waitSeconds(result.ms) });
  return { t: translate, language: i18n.language, describe, lockedBy, refusal };
}

type HostProps = {
  dialogs: LockDialogs;
  // Read by the properties dialog.
  library: Pick<LibraryBridge, "loadGuide" | "listVersions" | "guideStats" | "guideMeta" | "listLibraries">;
  // Whether the organisation set a recovery password (the password dialog says so).
  hasRecovery: boolean;
};

type Queued = { id: number; request: DialogRequest };

export function LockDialogHost({ dialogs, library, hasRecovery }: HostProps) {
  const queue = useRef<Queued[]>([]);
  const nextId = useRef(0);
  const [, rerender] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    const detach = dialogs.attach((request) => {
      queue.current = [...queue.current, { id: (nextId.current += 1), request }];
      rerender();
    });
    return () => {
      detach();
      // Requests still waiting when the host goes answer as cancelled.
      const waiting = queue.current;
      queue.current = [];
      waiting.forEach(({ request }) => answerUnasked(request));
    };
  }, [dialogs]);

  const current = queue.current[0];
  if (!current) return null;
  const close = (value: unknown) => {
    queue.current = queue.current.filter((entry) => entry !== current);
    (current.request.answer as (value: unknown) => void)(value);
    rerender();
  };
  const { request } = current;
  switch (request.kind) {
    case "unlock":
      return <UnlockDialog key={current.id} request={request.request} onClose={close} />;
    case "password":
      return <PasswordDialog key={current.id} request={request.request} hasRecovery={hasRecovery} onClose={close} />;
    case "count":
      return <CountDialog key={current.id} request={request.request} onClose={close} />;
    case "list":
      return <ListDialog key={current.id} request={request.request} onClose={() => close(undefined)} />;
    case "properties":
      return <PropertiesDialog key={current.id} request={request.request} library={library} onClose={() => close(undefined)} />;
  }
}

// ---- shared pieces ------------------------------------------------------------------

type PasswordFieldProps = {
  label: string;
  value: string;
  onChange: (value: string) => void;
  autoComplete: "current-password" | "new-password";
  inputRef?: Ref<HTMLInputElement>;
  // The id of the problem shown under the field, when there is one.
  problemId?: string;
};

function PasswordField({ label, value, onChange, autoComplete, inputRef, problemId }: PasswordFieldProps) {
  return (
    <label className={dialogField}>
      {label}
      <input
        ref={inputRef}
        className="field"
        type="password"
        autoComplete={autoComplete}
        maxLength={PASSWORD_INPUT_LIMIT}
        aria-invalid={problemId !== undefined}
        aria-describedby={problemId}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}

function Problem({ text, id }: { text: string | null; id?: string }) {
  if (text === null) return null;
  return (
    <p id={id} className={dialogProblem} role="alert">
      {text}
    </p>
  );
}

// Cancel, then the confirming button, which submits the dialog's form.
function FormButtons({ onCancel, yes, disabled = false }: { onCancel: () => void; yes: string; disabled?: boolean }) {
  const { t } = useTexts();
  return (
    <div className={dialogButtons}>
      <button type="button" className="btn" onClick={onCancel}>
        {t("common.cancel")}
      </button>
      <button type="submit" className="btn btn-primary" disabled={disabled}>
        {yes}
      </button>
    </div>
  );
}

type Refusal = { kind: "wrong" } | { kind: "wait"; ms: number };

// A password field that is tried: `tryPassword` runs one try, which answers
// why the password was refused, or null when it was taken. A refused or
// failed try says why; a refused one also empties and focuses the field.
function usePasswordTry() {
  const { describe, refusal } = useTexts();
  const [password, setPassword] = useState("");
  const [working, setWorking] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  const tryPassword = async (attempt: (password: string) => Promise<Refusal | null>) => {
    if (password === "" || working) return;
    setWorking(true);
    setProblem(null);
    try {
      const refused = await attempt(password);
      setPassword("");
      if (refused !== null) {
        setProblem(refusal(refused));
        field.current?.focus();
      }
    } catch (failure) {
      setProblem(describe(failure));
    }
    setWorking(false);
  };
  return { password, setPassword, working, problem, setProblem, field, tryPassword };
}

// ---- unlock -------------------------------------------------------------------------

function UnlockDialog({ request, onClose }: { request: UnlockRequest; onClose: (unlocked: boolean) => void }) {
  const problemId = useId();
  const { t, lockedBy } = useTexts();
  const { password, setPassword, working, problem, field, tryPassword } = usePasswordTry();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void tryPassword(async (typed) => {
      const result = await request.attempt(typed);
      if (result.kind !== "unlocked") return result;
      onClose(true);
      return null;
    });
  };

  return (
    <Modal title={t("locks.passwordFor", { title: request.target.title })} onCancel={() => onClose(false)}>
      <form onSubmit={submit}>
        <p className={lockNote}>{lockedBy(request.target)}</p>
        <PasswordField
          label={t("locks.password")}
          value={password}
          onChange={setPassword}
          autoComplete="current-password"
          inputRef={field}
          problemId={problem === null ? undefined : problemId}
        />
        <Problem text={problem} id={problemId} />
        <FormButtons onCancel={() => onClose(false)} yes={request.action} disabled={password === "" || working} />
      </form>
    </Modal>
  );
}

// ---- new password -------------------------------------------------------------------

type PasswordDialogProps = { request: PasswordRequest; hasRecovery: boolean; onClose: (password: string | null) => void };

function PasswordDialog({ request, hasRecovery, onClose }: PasswordDialogProps) {
  const problemId = useId();
  const { t } = useTexts();
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [problem, setProblem] = useState<string | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found = passwordProblem(password, again);
    if (found === null) onClose(password);
    else setProblem(t(PASSWORD_PROBLEM_TEXT[found]));
  };
  const typed = (set: (value: string) => void) => (value: string) => {
    set(value);
    setProblem(null);
  };

  return (
    <Modal title={request.title} onCancel={() => onClose(null)}>
      <form onSubmit={submit}>
        {request.body && <p className={lockNote}>{request.body}</p>}
        <p className={lockNote}>{t("locks.outsideNote")}</p>
        <p className={lockNote}>{t(hasRecovery ? "locks.withRecovery" : "locks.noRecovery")}</p>
        <PasswordField label={t("locks.password")} value={password} onChange={typed(setPassword)} autoComplete="new-password" problemId={problem === null ? undefined : problemId} />
        <PasswordField label={t("locks.passwordAgain")} value={again} onChange={typed(setAgain)} autoComplete="new-password" problemId={problem === null ? undefined : problemId} />
        <Problem text={problem} id={problemId} />
        <FormButtons onCancel={() => onClose(null)} yes={request.yes} />
      </form>
    </Modal>
  );
}

// ---- type the count -----------------------------------------------------------------

function CountDialog({ request, onClose }: { request: CountRequest; onClose: (confirmed: boolean) => void }) {
  const { t } = useTexts();
  const [typed, setTyped] = useState("");
  const matches = typed.trim() === String(request.count);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (matches) onClose(true);
  };
  return (
    <Modal title={request.title} onCancel={() => onClose(false)}>
      <form onSubmit={submit}>
        <p className={lockNote}>{t("locks.countBody", { count: request.count })}</p>
        <label className={dialogField}>
          {t("locks.countLabel")}
          <input className="field" inputMode="numeric" autoComplete="off" value={typed} onChange={(e) => setTyped(e.target.value)} />
        </label>
        <FormButtons onCancel={() => onClose(false)} yes={request.yes} disabled={!matches} />
      </form>
    </Modal>
  );
}

// ---- several locked guides ----------------------------------------------------------

function ListDialog({ request, onClose }: { request: ListRequest; onClose: () => void }) {
  const problemId = useId();
  const { t, describe, lockedBy } = useTexts();
  const [left, setLeft] = useState<LockedGuide[]>(request.targets);
  const [chosen, setChosen] = useState<string | null>(request.targets[0] ? guideKey(request.targets[0]) : null);
  const [results, setResults] = useState<string[]>([]);
  const { password, setPassword, working, problem, setProblem, field, tryPassword } = usePasswordTry();
  const closeButton = useRef<HTMLButtonElement>(null);
  const target = left.find((guide) => guideKey(guide) === chosen) ?? null;

  // The chosen row's field, or the closing button once every guide is done.
  useEffect(() => {
    if (left.length === 0) closeButton.current?.focus();
    else field.current?.focus();
  }, [chosen, left.length, field]);

  const choose = (guide: LockedGuide) => {
    setChosen(guideKey(guide));
    setPassword("");
    setProblem(null);
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (target === null) return;
    void tryPassword(async (typed) => {
      const result = await request.attempt(target, typed);
      if (result.kind !== "done") return result;
      setLeft(result.left);
      setChosen(result.left[0] ? guideKey(result.left[0]) : null);
      setResults([
        t("locks.listDone", { count: result.done.length }),
        ...result.failed.map(({ target: failedGuide, failure }) =>
          t("library.bulk.failed", { title: failedGuide.title, reason: describe(failure) }),
        ),
      ]);
      return null;
    });
  };

  return (
    <Modal title={t("locks.listTitle", { count: left.length })} onCancel={onClose} className="lock-list-dialog">
      <p className={lockNote}>{left.length > 0 ? request.body : t("locks.listAllDone")}</p>
      {results.length > 0 && (
        <div className="my-2 text-sm [&>p]:my-0.5" role="status">
          {results.map((line, i) => (
            <p key={i}>{line}</p>
          ))}
        </div>
      )}
      <ul className="my-3 flex flex-col gap-2">
        {left.map((guide) => {
          const key = guideKey(guide);
          return (
            <li key={key} className="rounded-lg border border-panel px-3 py-2.5 wrap-anywhere data-[chosen=true]:border-focus data-[chosen=true]:bg-selected" data-chosen={key === chosen}>
              <div className="font-semibold">{guide.title}</div>
              <div className={lockNote}>{lockedBy(guide)}</div>
              {key === chosen ? (
                <form onSubmit={submit}>
                  <PasswordField
                    label={t("locks.passwordFor", { title: guide.title })}
                    value={password}
                    onChange={setPassword}
                    autoComplete="current-password"
                    inputRef={field}
                    problemId={problem === null ? undefined : problemId}
                  />
                  <Problem text={problem} id={problemId} />
                  <button type="submit" className="btn btn-primary" disabled={password === "" || working}>
                    {t("locks.unlockAndDo")}
                  </button>
                </form>
              ) : (
                <button type="button" className="btn" onClick={() => choose(guide)}>
                  {t("locks.enterPassword")}
                </button>
              )}
            </li>
          );
        })}
      </ul>
      <div className={dialogButtons}>
        <button ref={closeButton} type="button" className="btn" onClick={onClose}>
          {left.length > 0 ? t("locks.leaveThem") : t("locks.done")}
        </button>
      </div>
    </Modal>
  );
}

// ---- properties ---------------------------------------------------------------------

type PropertiesDialogProps = { request: PropertiesRequest; library: HostProps["library"]; onClose: () => void };

type Loading = { state: "loading" } | { state: "failed"; text: string } | { state: "loaded"; data: PropertiesData };

function PropertiesDialog({ request, library, onClose }: PropertiesDialogProps) {
  const { t, language, describe } = useTexts();
  const [loading, setLoading] = useState<Loading>({ state: "loading" });

  useEffect(() => {
    let current = true; // an answer after the dialog closed is dropped
    loadProperties(library, request).then(
      (data) => current && setLoading({ state: "loaded", data }),
      (failure) => current && setLoading({ state: "failed", text: describe(failure) }),
    );
    return () => {
      current = false;
    };
  }, [library, request]);

  const title =
    loading.state === "loaded" ? t("locks.propertiesTitle", { title: loading.data.document.guide.title }) : t("locks.properties");
  const events = loading.state === "loaded" ? propertyEvents(loading.data, t, language) : [];

  return (
    <Modal title={title} onCancel={onClose}>
      {loading.state === "failed" && <Problem text={loading.text} />}
      {loading.state === "loaded" && (
        <>
          <dl className="text-sm">
            {propertyRows(loading.data, t, language).map((row) => (
              <div key={row.label} className="grid grid-cols-[8rem_1fr] gap-3 py-1">
                <dt className="text-secondary">{row.label}</dt>
                <dd className="wrap-anywhere">{row.value}</dd>
              </div>
            ))}
          </dl>
          {events.length > 0 && (
            <>
              <h3 className="mt-4 mb-1 text-[0.9375rem]">{t("locks.eventsTitle")}</h3>
              <ul className="list-disc ps-4.5 text-sm">
                {events.map((event, i) => (
                  <li key={i}>{`${event.label} ${event.stamp}`}</li>
                ))}
              </ul>
            </>
          )}
        </>
      )}
      <p className={lockNote}>{t("locks.savesNote")}</p>
      <div className={dialogButtons}>
        <button type="button" className="btn" onClick={onClose}>
          {t("common.close")}
        </button>
      </div>
    </Modal>
  );
}
