// The few controls every settings section is built from: the setting row,
// the managed badge, the switch, the segmented choice and the list editor.
//
//   <SettingRow label={t("settings.general.madeWith")} help={…} managed={false}>
//     {(labelId) => <Switch labelledBy={labelId} checked={on} onChange={change} />}
//   </SettingRow>
import { useId, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import type { SettingsSection } from "../shell/screenState";
import { Icon } from "../ui/Icon";

// A section's column, its heading and its notes; a framed card in a section
// and the card's heading line.
export const sectionLook = "settings-section max-w-160";
export const sectionHeading = "mb-2 font-heading text-[1.375rem] text-navy";
export const sectionNote = "mt-1 mb-3 text-sm text-secondary";
export const settingsCard = "my-4 rounded-[0.625rem] border border-line px-4 py-3";
export const settingsCardHead = "flex items-center gap-2 text-navy [&>h3]:text-base";

// A rounded chip with a lock. With no text of its own it says, as its
// tooltip, that the organisation sets the value.
const managedBadge =
  "managed-badge inline-flex max-w-full items-center gap-1 rounded-full border border-line bg-subtle px-2 py-0.5 text-xs text-secondary";

// The heading and introduction every section starts with.
export function SectionHeading({ section, intro }: { section: SettingsSection; intro?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <>
      <h2 id={`settings-${section}`} className={sectionHeading}>
        {t(`settings.sections.${section}`)}
      </h2>
      {intro !== undefined && <p className={sectionNote}>{intro}</p>}
    </>
  );
}

export function ManagedBadge({ text }: { text?: string }) {
  const { t } = useTranslation();
  const managed = t("settings.managed");
  return text === undefined ? (
    <span className={managedBadge} title={managed} role="img" aria-label={managed}>
      <Icon name="lock" size={12} />
    </span>
  ) : (
    <span className={managedBadge} title={managed}>
      <Icon name="lock" size={12} />
      <span className="truncate">{text}</span>
    </span>
  );
}

type SettingRowProps = {
  label: ReactNode;
  help?: ReactNode;
  managed?: boolean;
  // The control, given the id of the label that names it.
  children: (labelId: string) => ReactNode;
};

export function SettingRow({ label, help, managed = false, children }: SettingRowProps) {
  const labelId = useId();
  return (
    <div className="setting-row flex flex-wrap items-center justify-between gap-x-4 gap-y-2 border-t border-line py-3.5">
      <div className="min-w-60 flex-[1_1_15rem]">
        <div className="flex items-center gap-2">
          <span id={labelId} className="setting-label text-sm font-semibold text-navy">
            {label}
          </span>
          {managed && <ManagedBadge />}
        </div>
        {help !== undefined && <p className="setting-help mt-0.5 text-[0.8125rem] text-secondary wrap-anywhere">{help}</p>}
      </div>
      <div className="flex max-w-full flex-wrap items-center gap-2">{children(labelId)}</div>
    </div>
  );
}

type SwitchProps = {
  checked: boolean;
  onChange: (on: boolean) => void;
  labelledBy?: string;
  disabled?: boolean;
};

export function Switch({ checked, onChange, labelledBy, disabled = false }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      className="group relative h-[26px] w-11 flex-none rounded-full bg-control-line transition-colors aria-checked:bg-blue disabled:opacity-50"
      aria-checked={checked}
      aria-labelledby={labelledBy}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span className="absolute top-[3px] left-[3px] size-5 rounded-full bg-white shadow-[0_1px_2px_#0003] transition-[left] group-aria-checked:left-[21px]" />
    </button>
  );
}

type SegmentedChoiceProps<T extends string> = {
  value: T;
  choices: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
  labelledBy?: string;
  disabled?: boolean;
};

export function SegmentedChoice<T extends string>({ value, choices, onChange, labelledBy, disabled = false }: SegmentedChoiceProps<T>) {
  return (
    <div className="inline-flex flex-wrap gap-0.5 rounded-lg bg-subtle p-0.5" role="radiogroup" aria-labelledby={labelledBy}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          role="radio"
          aria-checked={choice.value === value}
          className="rounded-md px-3 py-1 text-sm text-body aria-checked:bg-background aria-checked:font-semibold aria-checked:shadow-[inset_0_0_0_1px_var(--zuvrak-secondary),0_1px_3px_var(--zuvrak-shadow)]"
          disabled={disabled}
          onClick={() => onChange(choice.value)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

type ListEditorProps = {
  label: ReactNode;
  help?: ReactNode;
  // The organisation's items: shown first, never removable.
  managedItems?: readonly string[];
  items: readonly string[];
  removeName: (item: string) => string;
  onRemove: (item: string) => void;
  inputName: string;
  placeholder?: string;
  addText: string;
  // Whether the add button takes this input.
  accepts: (input: string) => boolean;
  // Adds the input; answers whether the input is to be cleared.
  onAdd: (input: string) => boolean;
  // The whole row taken out of use: no item removed, nothing added.
  disabled?: boolean;
};

export function ListEditor(props: ListEditorProps) {
  const { label, help, managedItems = [], items, removeName, onRemove, inputName, placeholder, addText, accepts, onAdd, disabled = false } = props;
  const [input, setInput] = useState("");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (disabled || !accepts(input)) return;
    if (onAdd(input)) setInput("");
  };
  return (
    <SettingRow label={label} help={help}>
      {(labelId) => (
        <div className="flex max-w-80 flex-col items-end gap-2" role="group" aria-labelledby={labelId}>
          {(managedItems.length > 0 || items.length > 0) && (
            <ul className="flex flex-wrap justify-end gap-1.5">
              {managedItems.map((item) => (
                <li key={`managed:${item.toLowerCase()}`}>
                  <ManagedBadge text={item} />
                </li>
              ))}
              {items.map((item) => (
                <li key={item.toLowerCase()} className="list-chip inline-flex max-w-full items-center gap-1 rounded-full bg-selected py-0.5 ps-2.5 pe-1 text-[0.8125rem] text-navy">
                  <span className="truncate">{item}</span>
                  <button type="button" className="inline-flex shrink-0 rounded-full p-0.5" aria-label={removeName(item)} disabled={disabled} onClick={() => onRemove(item)}>
                    <Icon name="close" size={12} />
                  </button>
                </li>
              ))}
            </ul>
          )}
          <form className="flex gap-1.5" onSubmit={submit}>
            <input
              className="field w-44"
              type="text"
              aria-label={inputName}
              placeholder={placeholder}
              value={input}
              disabled={disabled}
              onChange={(event) => setInput(event.target.value)}
            />
            <button type="submit" className="btn" disabled={disabled || !accepts(input)}>
              {addText}
            </button>
          </form>
        </div>
      )}
    </SettingRow>
  );
}
