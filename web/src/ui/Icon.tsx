// The page's line icons: simple drawings on a 24 x 24 grid, outlined in the
// current text colour. Decorative unless given a label.

type Shape = string | { c: [number, number, number] } | { r: [number, number, number, number, number?] };

const ICONS = {
  grid: ["M4 4h6v6H4z", "M14 4h6v6h-6z", "M4 14h6v6H4z", "M14 14h6v6h-6z"],
  clock: [{ c: [12, 12, 9] }, "M12 7v5l3 2"],
  calendar: [{ r: [3, 5, 18, 16, 2] }, "M3 10h18", "M8 3v4", "M16 3v4"],
  trash: ["M4 7h16", "M9 7V4h6v3", "M6 7l1 13h10l1-13", "M10 11v6", "M14 11v6"],
  settings: ["M4 6h9", "M17 6h3", "M4 12h3", "M11 12h9", "M4 18h11", "M19 18h1", { c: [15, 6, 2] }, { c: [9, 12, 2] }, { c: [17, 18, 2] }],
  help: [{ c: [12, 12, 9] }, "M9.5 9a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6V14", "M12 17.5v.01"],
  search: [{ c: [11, 11, 6] }, "M20 20l-4.5-4.5"],
  download: ["M12 4v11", "M7 10l5 5 5-5", "M5 20h14"],
  upload: ["M12 16V5", "M7 10l5-5 5 5", "M5 20h14"],
  back: ["M15 5l-7 7 7 7"],
  forward: ["M9 5l7 7-7 7"],
  chevronDown: ["M6 9l6 6 6-6"],
  plus: ["M12 5v14", "M5 12h14"],
  minus: ["M5 12h14"],
  zoomIn: [{ c: [11, 11, 6] }, "M20 20l-4.5-4.5", "M11 8v6", "M8 11h6"],
  close: ["M6 6l12 12", "M18 6L6 18"],
  more: [{ c: [5, 12, 1] }, { c: [12, 12, 1] }, { c: [19, 12, 1] }],
  grip: [{ c: [9, 6, 1] }, { c: [9, 12, 1] }, { c: [9, 18, 1] }, { c: [15, 6, 1] }, { c: [15, 12, 1] }, { c: [15, 18, 1] }],
  camera: ["M4 8h3l2-3h6l2 3h3v11H4z", { c: [12, 13, 3.5] }],
  pause: ["M9 5v14", "M15 5v14"],
  play: ["M7 5l12 7-12 7z"],
  stop: [{ r: [6, 6, 12, 12, 1] }],
  restart: ["M4 12a8 8 0 1 0 2.3-5.7", "M4 4v5h5"],
  ban: [{ c: [12, 12, 9] }, "M5.6 5.6l12.8 12.8"],
  keyboard: [{ r: [2, 6, 20, 12, 2] }, "M6 10h.01", "M10 10h.01", "M14 10h.01", "M18 10h.01", "M7 14h10"],
  pointer: ["M5 3l14 7-6 2-2 6z"],
  arrow: ["M5 19L19 5", "M10 5h9v9"],
  circle: [{ c: [12, 12, 8] }],
  box: [{ r: [4, 4, 16, 16, 1] }],
  text: ["M5 6V4h14v2", "M12 4v16", "M9 20h6"],
  blur: ["M4 6h2", "M9 6h2", "M14 6h2", "M19 6h1", "M6 10h2", "M11 10h2", "M16 10h2", "M4 14h2", "M9 14h2", "M14 14h2", "M19 14h1", "M6 18h2", "M11 18h2", "M16 18h2"],
  crop: ["M6 2v16h16", "M2 6h16v16"],
  image: [{ r: [3, 4, 18, 16, 2] }, { c: [8.5, 9.5, 1.5] }, "M21 16l-5-5-9 9"],
  copy: [{ r: [8, 8, 12, 12, 1] }, "M16 8V4H4v12h4"],
  split: ["M4 4h16v6H4z", "M4 14h16v6H4z"],
  merge: ["M6 4l6 8 6-8", "M12 12v8"],
  up: ["M12 19V5", "M5 12l7-7 7 7"],
  down: ["M12 5v14", "M5 12l7 7 7-7"],
  note: ["M5 3h10l4 4v14H5z", "M15 3v4h4", "M8 12h8", "M8 16h6"],
  bold: ["M7 4h6a4 4 0 0 1 0 8H7z", "M7 12h7a4 4 0 0 1 0 8H7z"],
  italic: ["M10 4h8", "M6 20h8", "M14 4l-4 16"],
  bulletList: ["M9 6h11", "M9 12h11", "M9 18h11", { c: [4.5, 6, 1] }, { c: [4.5, 12, 1] }, { c: [4.5, 18, 1] }],
  numberList: ["M10 6h10", "M10 12h10", "M10 18h10", "M4 5l1.5-1v5", "M3.5 14h3l-3 4h3"],
  link: ["M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1", "M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"],
  folder: ["M3 6h6l2 2h10v11H3z"],
  people: [{ c: [9, 8, 3] }, "M3 20a6 6 0 0 1 12 0", { c: [17, 9, 2.5] }, "M16 14.5a5 5 0 0 1 5 5.5"],
  lock: [{ r: [5, 11, 14, 10, 2] }, "M8 11V8a4 4 0 0 1 8 0v3"],
  gear: [{ c: [12, 12, 3] }, { c: [12, 12, 6] }, "M12 3v3", "M12 18v3", "M3 12h3", "M18 12h3", "M5.6 5.6l2.1 2.1", "M16.3 16.3l2.1 2.1", "M5.6 18.4l2.1-2.1", "M16.3 7.7l2.1-2.1"],
  droplet: ["M12 3c4 5 6 8 6 11a6 6 0 0 1-12 0c0-3 2-6 6-11z"],
  record: [{ c: [12, 12, 8] }, { c: [12, 12, 3] }],
  shield: ["M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z"],
  contrast: [{ c: [12, 12, 9] }, "M12 3v18"],
  info: [{ c: [12, 12, 9] }, "M12 11v6", "M12 7.5v.01"],
  file: ["M6 3h8l4 4v14H6z", "M14 3v4h4"],
  tag: ["M3 12V3h9l9 9-9 9z", { c: [7.5, 7.5, 1.5] }],
  history: ["M3 12a9 9 0 1 0 3-6.7", "M3 4v5h5", "M12 7v5l3 2"],
  undo: ["M9 14L4 9l5-5", "M4 9h10a6 6 0 0 1 0 12h-3"],
  redo: ["M15 14l5-5-5-5", "M20 9H10a6 6 0 0 0 0 12h3"],
  warning: ["M12 3l10 18H2z", "M12 10v5", "M12 18v.01"],
  check: ["M5 12l5 5 9-10"],
  comment: ["M4 5h16v11H9l-5 4z"],
} satisfies Record<string, Shape[]>;

export type IconName = keyof typeof ICONS;
export const ICON_NAMES = Object.keys(ICONS) as IconName[];

type IconProps = { name: IconName; size?: number; label?: string };

export function Icon({ name, size = 18, label }: IconProps) {
  const shapes: readonly Shape[] = ICONS[name];
  return (
    <svg
      className="inline-block shrink-0 align-middle"
      data-icon={name}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.9}
      strokeLinecap="round"
      strokeLinejoin="round"
      {...(label ? { role: "img", "aria-label": label } : { "aria-hidden": true })}
    >
      {shapes.map((shape, i) =>
        typeof shape === "string" ? (
          <path key={i} d={shape} />
        ) : "c" in shape ? (
          <circle key={i} cx={shape.c[0]} cy={shape.c[1]} r={shape.c[2]} />
        ) : (
          <rect key={i} x={shape.r[0]} y={shape.r[1]} width={shape.r[2]} height={shape.r[3]} rx={shape.r[4] ?? 0} />
        ),
      )}
    </svg>
  );
}
