// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Translation } from "../i18n/translation";
import { BrandEditor } from "./BrandEditor";
import { BUILT_IN_BRAND, new_brand_profile, type BrandProfile } from "./brandProfile";
import type { CheckFont } from "./brandFile";
import { fakeRasterise } from "./testBrands";

const translation = new Translation();
afterEach(cleanup);

// jsdom's files cannot give their bytes as the browser's do.
if (typeof File.prototype.arrayBuffer !== "function") {
  File.prototype.arrayBuffer = function (this: File) {
    return new Promise<ArrayBuffer>((done) => {
      const reader = new FileReader();
      reader.onload = () => done(reader.result as ArrayBuffer);
      reader.readAsArrayBuffer(this);
    });
  };
}

function open(initial: BrandProfile, checkFont: CheckFont = vi.fn()) {
  const onSave = vi.fn<(profile: BrandProfile) => void>();
  const onCancel = vi.fn();
  render(
    <I18nextProvider i18n={translation.i18n}>
      <BrandEditor initial={initial} title="New brand" checkFont={checkFont} rasterise={fakeRasterise} onSave={onSave} onCancel={onCancel} />
    </I18nextProvider>,
  );
  return { onSave, onCancel };
}

describe("the brand editor", () => {
  it("saves the trimmed name with the version raised, and nothing with a blank name", () => {
    const { onSave } = open(new_brand_profile(0));
    const name = screen.getByLabelText("Name");
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.submit(name.closest("form")!);
    expect(onSave).not.toHaveBeenCalled();
    fireEvent.change(name, { target: { value: "  Acme  " } });
    fireEvent.submit(name.closest("form")!);
    expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ name: "Acme", version: 1 }));
  });

  it("takes a typed colour on leaving the field only when it is one, in capitals", () => {
    const { onSave } = open({ ...BUILT_IN_BRAND, id: "b", name: "B" });
    const hex = screen.getByLabelText("Colour code for Accent colour");
    fireEvent.change(hex, { target: { value: " #12ab3c " } });
    expect(screen.getByLabelText("Accent colour", { selector: "input[type=color]" })).toHaveProperty("value", "#1e6ebc");
    fireEvent.blur(hex);
    expect(hex).toHaveProperty("value", "#12AB3C");
    fireEvent.change(hex, { target: { value: "#12ab3" } });
    fireEvent.blur(hex);
    expect(hex).toHaveProperty("value", "#12AB3C");
    fireEvent.submit(hex.closest("form")!);
    expect(onSave.mock.calls[0]![0].accent).toBe("#12AB3C");
  });

  it("offers a readable shade for a colour that is hard to read on white", () => {
    open({ ...BUILT_IN_BRAND, id: "b", name: "B", highlight: "#FFFF00" });
    expect(screen.getByText("Highlight colour is hard to read on white.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^Use #[0-9A-F]{6}$/ }));
    expect(screen.queryByText("Highlight colour is hard to read on white.")).toBeNull();
  });

  it("refuses an uploaded font whose licence forbids embedding, and takes one that allows it", async () => {
    let embeddable = false;
    const checkFont: CheckFont = async () => ({ family: "Brand Sans", subfamily: "Regular", embeddable });
    const { onSave } = open({ ...BUILT_IN_BRAND, id: "b", name: "B", headingFont: null }, checkFont);
    const upload = () =>
      fireEvent.change(screen.getAllByLabelText("Upload .ttf…")[0]!, {
        target: { files: [new File([new Uint8Array([0, 1, 0, 0])], "brand.ttf", { type: "font/ttf" })] },
      });
    upload();
    await screen.findByText("Brand Sans can’t be used: its licence doesn’t allow putting it in documents.");
    embeddable = true;
    upload();
    await screen.findByText("Uploaded: Brand Sans");
    fireEvent.submit(screen.getByLabelText("Name").closest("form")!);
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(onSave.mock.calls[0]![0].headingFont).toEqual({ family: "Brand Sans", uploaded: { regular: "AAEAAA==", bold: null } });
  });

  it("is cancelled by Escape", () => {
    const { onCancel } = open(new_brand_profile(0));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onCancel).toHaveBeenCalled();
  });
});
