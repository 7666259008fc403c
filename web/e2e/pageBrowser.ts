// The browser the page's checks run in: Debian's Chromium headless shell,
// the same build as its chromium package without the desktop browser's own
// layer, which starts and loads a page in half the time. Text is hinted
// slightly, as fontconfig asks of the desktop browser here, so that a
// screenshot matches one taken there.
export const PAGE_BROWSER = {
  executablePath: "/usr/bin/chromium-headless-shell",
  args: ["--no-sandbox", "--disable-gpu", "--font-render-hinting=slight"],
};
