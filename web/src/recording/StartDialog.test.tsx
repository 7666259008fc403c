// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { storeSetting } from "../shell/keys";
import { DEFAULT_POLICY, type PagePolicy } from "../shell/policy";
import { StartDialog } from "./StartDialog";

const translation = new Translation(() => null);
afterEach(cleanup);
beforeEach(() => localStorage.clear());

function open(defaults: { keys: boolean; output: boolean }, policy: PagePolicy = DEFAULT_POLICY) {
  storeSetting("typed-by-default", defaults.keys);
  storeSetting("output-by-default", defaults.output);
  const onStart = vi.fn();
  const onCancel = vi.fn();
  render(
    <I18nextProvider i18n={translation.i18n}>
      <StartDialog policy={policy} intoTitle="Payroll" onStart={onStart} onCancel={onCancel} />
    </I18nextProvider>,
  );
  const keys = screen.getByRole("checkbox", { name: "Record what's typed" }) as HTMLInputElement;
  const output = screen.getByRole("checkbox", { name: "Include command output" }) as HTMLInputElement;
  return { keys, output, onStart, onCancel };
}

describe("the start dialog", () => {
  it.each([
    [{ keys: true, output: true }, true],
    [{ keys: true, output: false }, false],
    [{ keys: false, output: true }, false],
  ])("with the defaults %j has output %s", (defaults, on) => {
    const { keys, output } = open(defaults);
    expect(keys.checked).toBe(defaults.keys);
    expect(output.checked).toBe(on);
    expect(output.disabled).toBe(!defaults.keys);
  });

  it("switching typing off clears and disables output; on again turns it on unless the policy says no", () => {
    const { keys, output, onStart } = open({ keys: true, output: false });
    expect(screen.getByText(/Only while this recording runs/)).toBeTruthy();
    fireEvent.click(keys);
    expect([output.checked, output.disabled]).toEqual([false, true]);
    expect(screen.queryByText(/Only while this recording runs/)).toBeNull();
    fireEvent.click(keys);
    expect([output.checked, output.disabled]).toEqual([true, false]);
    expect(document.activeElement?.textContent).toBe("Start recording");
    fireEvent.click(screen.getByRole("button", { name: "Start recording" }));
    expect(onStart).toHaveBeenCalledWith({ keys: true, output: true });
    cleanup();

    const refused = open({ keys: false, output: false }, { ...DEFAULT_POLICY, includeOutputByDefault: false });
    fireEvent.click(refused.keys);
    expect(refused.output.checked).toBe(false);
  });

  it("names the guide the steps go into, and Escape cancels", () => {
    const { onCancel } = open({ keys: false, output: false });
    expect(screen.getByText("The new steps go into “Payroll”.")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onCancel).toHaveBeenCalled();
  });
});
