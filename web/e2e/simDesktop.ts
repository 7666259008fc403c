// The simulated desktop recordings in the browser checks play on: one
// monitor and Notepad in the foreground's reach, with a Save and an Open
// button (a scenario adds its own `input`).
export const NOTEPAD_DESKTOP = {
  monitors: [{ bounds: [0, 0, 1920, 1080], primary: true }],
  processes: [{ name: "notepad", exe: "C:\\Windows\\System32\\notepad.exe" }],
  windows: [
    {
      name: "editor",
      process: "notepad",
      class: "Notepad",
      title: "Untitled - Notepad",
      bounds: [100, 100, 900, 700],
      elements: [
        { ref: "save", controlType: "Button", name: "Save", bounds: [120, 140, 200, 170] },
        { ref: "open", controlType: "Button", name: "Open", bounds: [220, 140, 300, 170] },
      ],
    },
  ],
};

// The fact the application journals as it opens the shortcut pop-up over
// Notepad, as the pop-up's page gets it (event "recorder:fact").
const notepadFrame = { left: 0, top: 0, right: 800, bottom: 600 };
export const SHORTCUT_FACT = JSON.stringify({
  sessionId: "session-1",
  recordedAt: 1767323045006,
  sequence: 4,
  record: {
    kind: "manual",
    id: 4,
    tickMs: 1000,
    purpose: "shortcut",
    actionText: "",
    window: { title: "Untitled - Notepad", exe: "notepad.exe", pid: 10, frame: notepadFrame, elevation: "none", remoteSession: false },
    capture: { mode: "window", rect: notepadFrame, monitor: notepadFrame, scale: 1, width: 800, height: 600, image: "shot-4.webp" },
    clickPct: null,
  },
});
