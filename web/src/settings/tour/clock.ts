// The time the tour runs on: its waits, its polls and the confetti's frames.
// Read from the page's timers when called, so tests that fake the timers
// drive the tour and the confetti alike.
export type TourClock = {
  now(): number;
  after(ms: number, run: () => void): () => void;
  every(ms: number, run: () => void): () => void;
  frame(run: () => void): () => void;
};

export const pageClock: TourClock = {
  now: () => performance.now(),
  after: (ms, run) => {
    const timer = setTimeout(run, ms);
    return () => clearTimeout(timer);
  },
  every: (ms, run) => {
    const timer = setInterval(run, ms);
    return () => clearInterval(timer);
  },
  frame: (run) => {
    const frame = requestAnimationFrame(run);
    return () => cancelAnimationFrame(frame);
  },
};
