// The few controls every settings section is built from: the setting row,
// the managed badge, the switch, the segmented choice and the list editor.
//
//   <SettingRow label={t("settings.general.madeWith")} help={…} managed={false}>
//     {(labelId) => <Switch labelledBy={labelId} checked={on} onChange={change} />}
//   </SettingRow>
import { useId, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { Icon } from "../ui/Icon";
import "./settings.css";

// A rounded chip with a lock. With no text of its own it says, as its
// tooltip, that the organisation sets the value.
export function ManagedBadge({ text }: { text?: string }) {
  const { t } = useTranslation();
  const managed = t("settings.managed");
  return text === undefined ? (
    <span className="managed-badge" title={managed} role="img" aria-label={managed}>
      <Icon name="lock" size={12} />
    </span>
  ) : (
    <span className="managed-badge" title={managed}>
      <Icon name="lock" size={12} />
      <span>{text}</span>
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
    <div className="setting-row">
      <div className="setting-text">
        <div className="setting-label-line">
          <span id={labelId} className="setting-label">
            {label}
          </span>
          {managed && <ManagedBadge />}
        </div>
        {help !== undefined && <p className="setting-help">{help}</p>}
      </div>
      <div className="setting-control">{children(labelId)}</div>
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
      className="switch"
      aria-checked={checked}
      aria-labelledby={labelledBy}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span className="switch-knob" />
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
    <div className="segmented" role="radiogroup" aria-labelledby={labelledBy}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          role="radio"
          aria-checked={choice.value === value}
          className="segmented-choice"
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
};

export function ListEditor(props: ListEditorProps) {
  const { label, help, managedItems = [], items, removeName, onRemove, inputName, placeholder, addText, accepts, onAdd } = props;
  const [input, setInput] = useState("");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!accepts(input)) return;
    if (onAdd(input)) setInput("");
  };
  return (
    <SettingRow label={label} help={help}>
      {(labelId) => (
        <div className="list-editor" role="group" aria-labelledby={labelId}>
          {(managedItems.length > 0 || items.length > 0) && (
            <ul className="list-editor-items">
              {managedItems.map((item) => (
                <li key={`managed:${item.toLowerCase()}`}>
                  <ManagedBadge text={item} />
                </li>
              ))}
              {items.map((item) => (
                <li key={item.toLowerCase()} className="list-chip">
                  <span>{item}</span>
                  <button type="button" className="list-chip-remove" aria-label={removeName(item)} onClick={() => onRemove(item)}>
                    <Icon name="close" size={12} />
                  </button>
                </li>
              ))}
            </ul>
          )}
          <form className="list-editor-form" onSubmit={submit}>
            <input
              className="field"
              type="text"
              aria-label={inputName}
              placeholder={placeholder}
              value={input}
              onChange={(event) => setInput(event.target.value)}
            />
            <button type="submit" className="btn" disabled={!accepts(input)}>
              {addText}
            </button>
          </form>
        </div>
      )}
    </SettingRow>
  );
}
