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
