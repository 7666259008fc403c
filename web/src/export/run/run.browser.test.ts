// The export run in Chromium: the web page with its pictures scaled for
// sharing, opened as a user would open it, and the real clipboard.
import { afterEach, describe, expect, it, vi } from "vitest";
import { writeRichClipboard } from "../clipboard";
import type { ExportModel } from "../model";
import { buildWalkthroughPage } from "../walkthrough/page";
import { mountPage, type MountedPage } from "../walkthrough/pageHarness";
import { createExportOrchestrator, type ExportRequest } from "./orchestrator";
import { exportHarness, exportRequest } from "./runFixtures";

function wideScreenshot(): string {
  const canvas = document.createElement("canvas");
  canvas.width = 3000;
  canvas.height = 1000;
  const context = canvas.getContext("2d")!;
  context.fillStyle = "#1E6EBC";
  context.fillRect(0, 0, 3000, 1000);
  return canvas.toDataURL("image/png");
}

let mounted: MountedPage | null = null;
afterEach(() => {
  mounted?.frame.remove();
  mounted = null;
  vi.restoreAllMocks();
});

describe("the export run in Chromium", () => {
  it("writes a web page with shared-size pictures that opens and shows the guide", async () => {
    const harness = exportHarness();
    const models: ExportModel[] = [];
    const run = createExportOrchestrator({
      ...harness.deps,
      scaleForSharing: undefined,
      writers: { page: (main, fonts, further, parts) => (models.push(main), buildWalkthroughPage(main, fonts, further, parts)) },
    });
    const picture = { dataUrl: wideScreenshot(), width: 3000, height: 1000, overlay: { highlight: null, click: null, annotations: [] }, camera: null };
    const request: ExportRequest = exportRequest({
      format: "html",
      plainImages: new Map([["s1", picture]]),
      choices: { ...exportRequest().choices, folder: "D:\\Exports" },
    });
    expect(await run.runExport(request)).toMatchObject({ kind: "saved", count: 1 });
    const step = models[0]!.items[0]!;
    expect(step.kind === "step" && [step.image?.width, step.image?.height]).toEqual([1920, 640]);
    const file = new TextDecoder().decode(harness.written[0]!.body);
    mounted = await mountPage(file);
    expect(mounted.doc.body.textContent).toContain("Click Suppliers");
    expect(mounted.violations).toEqual([]);
  });

  it("puts the HTML and the text on the clipboard through a copy event, never parsing the HTML in the page", async () => {
    const write = vi.spyOn(navigator.clipboard, "write").mockResolvedValue(undefined);
    // The copy command as the browser runs it for a page allowed to write the
    // clipboard (this test's frame is not): a copy event with a clipboard.
    const carried = new DataTransfer();
    vi.spyOn(document, "execCommand").mockImplementation((command) => {
      const event = new ClipboardEvent(command, { clipboardData: carried, cancelable: true });
      document.body.dispatchEvent(event);
      return true;
    });
    const run = createExportOrchestrator(exportHarness().deps);
    expect(await run.runExport(exportRequest({ format: "copy" }))).toEqual({ kind: "copied" });
    expect(write).not.toHaveBeenCalled();
    expect(carried.types).toEqual(["text/html", "text/plain"]);
    expect(carried.getData("text/html")).toContain("<h1 style=");
    expect(carried.getData("text/plain")).toContain("2. Click Add");
  });

  it("falls back to the asynchronous clipboard where no copy event can be raised", async () => {
    const write = vi.spyOn(navigator.clipboard, "write").mockResolvedValue(undefined);
    vi.spyOn(document, "execCommand").mockReturnValue(false);
    await writeRichClipboard("<p>Hi</p>", "Hi");
    const items = write.mock.calls[0]![0];
    expect(items).toHaveLength(1);
    expect(items[0]!.types).toEqual(["text/html", "text/plain"]);
    expect(await (await items[0]!.getType("text/plain")).text()).toBe("Hi");
  });
});
