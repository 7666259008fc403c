// Platform facts the screens consult instead of testing the platform.
// The application serves only the Windows column (main.tsx takes it on every
// platform, the Linux test build included); the other column is kept for
// screens tested against it.

export type Capabilities = {
  records: "apps";
  programNames: "plain" | "exe";
  autoStart: "signIn" | "windows";
  defaultLibrary: "folder";
  libraryFolders: boolean;
  hotkeys: boolean;
  updates: boolean;
  support: boolean;
  exportFolder: boolean;
  openExports: boolean;
  commandOutput: boolean;
  hideBar: boolean;
  inputSources: boolean;
  screenWords: "tesseract" | "windowsOcr";
  savesLinkChoice: boolean;
};

const shared = {
  records: "apps",
  defaultLibrary: "folder",
  libraryFolders: true,
  hotkeys: true,
  updates: true,
  support: true,
  exportFolder: true,
  openExports: true,
  commandOutput: true,
  savesLinkChoice: true,
} as const;

export const WINDOWS_CAPABILITIES: Capabilities = {
  ...shared,
  programNames: "exe",
  autoStart: "windows",
  hideBar: true,
  inputSources: true,
  screenWords: "windowsOcr",
};

export const LINUX_CAPABILITIES: Capabilities = {
  ...shared,
  programNames: "plain",
  autoStart: "signIn",
  hideBar: false,
  inputSources: false,
  screenWords: "tesseract",
};

export function capabilitiesFor(userAgent: string): Capabilities {
  return userAgent.includes("Linux") ? LINUX_CAPABILITIES : WINDOWS_CAPABILITIES;
}
