// The screenshot card's tool bar: its buttons, which give up their labels
// when the bar is narrow, each with a tooltip after a pause.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";

import { Icon, type IconName } from "../ui/Icon";

const TOOLTIP_AFTER_MS = 500;

export type BarButton = { key: string; icon: IconName; label: string; run: () => void; pressed?: boolean; disabled?: boolean; title?: string; busy?: boolean; tool?: boolean };

// The tool bar: when it does not fit, the last three buttons lose their
// labels first, then every tool, and the bar wraps.
export function ToolBar({ label, buttons }: { label: string; buttons: BarButton[] }) {
  const bar = useRef<HTMLDivElement>(null);
  const [level, setLevel] = useState(0);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = bar.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    // Fitted in the frame that changed the width, before it is painted: a
    // render left for later would show the bar cut for a frame.
    const observer = new ResizeObserver(() => flushSync(() => setWidth(element.clientWidth)));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  useLayoutEffect(() => setLevel(0), [width, buttons.length]);
  useLayoutEffect(() => {
    const element = bar.current;
    if (element && level < 2 && element.scrollWidth > element.clientWidth + 1) setLevel(level + 1);
  });
  const compactFrom = level === 0 ? buttons.length : level === 1 ? buttons.length - 3 : 0;
  return (
    <div
      ref={bar}
      className="flex flex-nowrap items-center gap-1 overflow-hidden data-[fit=icons]:flex-wrap data-[fit=icons]:overflow-visible"
      role="toolbar" aria-label={label} data-fit={["full", "short", "icons"][level]}
    >
      {buttons.map((button, index) => (
        <BarItem key={button.key} button={button} compact={index >= compactFrom} />
      ))}
    </div>
  );
}

function BarItem({ button, compact }: { button: BarButton; compact: boolean }) {
  const [tip, setTip] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = () => {
    if (!compact && !button.title) return;
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setTip(true), TOOLTIP_AFTER_MS);
  };
  const hide = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setTip(false);
  };
  useEffect(() => hide, []); // eslint-disable-line react-hooks/exhaustive-deps
  const tipText = button.title ?? button.label;
  return (
    <span className="relative flex-none" onPointerEnter={show} onPointerLeave={hide} onFocus={show} onBlur={hide}>
      <button
        type="button"
        className="btn gap-1.5 px-2 aria-pressed:border-blue aria-pressed:bg-selected"
        data-tool-button={button.key}
        aria-pressed={button.tool ? button.pressed === true : undefined}
        aria-label={compact ? button.label : undefined}
        aria-busy={button.busy || undefined}
        disabled={button.disabled}
        onClick={button.run}
      >
        <Icon name={button.icon} size={16} />
        {!compact && <span>{button.label}</span>}
      </button>
      {tip && (
        <span className="pointer-events-none absolute top-full left-1/2 z-30 mt-1 -translate-x-1/2 rounded-sm bg-body px-2 py-0.5 text-[0.8125rem] whitespace-nowrap text-background" role="tooltip">
          {tipText}
        </span>
      )}
    </span>
  );
}
