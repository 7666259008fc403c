// The walkthrough player: the script inside every exported web page. It runs
// once with no other code and no network, reads the guide data, picks the
// language, hides the static page and plays the guide over its screenshots.
//
// Its own source text is placed in the page (playerSourcePlugin.ts): it is
// one default-exported function that needs nothing outside itself. Things
// are placed through element.style, which the page's policy allows; the
// markup it builds carries classes only.
export default function walkthroughPlayer(): void {
  type Rect = { x: number; y: number; w: number; h: number };
  type Motion = { type: "typed"; value: string } | { type: "keys"; keys: string[] } | { type: "url"; url: string } | { type: "app"; name: string };
  type Item = {
    kind: "block" | "step";
    index: number;
    type?: string;
    heading?: string;
    callout?: string;
    number?: number;
    text?: string;
    alt?: string;
    words: number;
    width: number;
    height: number;
    click: { x: number; y: number } | null;
    camera?: Rect | null;
    motion?: Motion | null;
    field?: Rect & { shape: "circle" | "box" };
  };
  type Data = {
    title?: string;
    stepCount?: number;
    labels?: Record<string, string>;
    items?: Item[];
    language?: string;
    languages?: { code: string; name: string }[];
    translations?: Record<string, Data>;
  };

  const doc = document;
  const dataElement = doc.getElementById("guide-data");
  const root = doc.getElementById("player");
  const page = doc.getElementById("static");
  if (!dataElement || !root || !page) return;
  const player: HTMLElement = root;
  const staticPage: HTMLElement = page;
  const raw = (dataElement.textContent ?? "").trim();
  let data: Data = raw === "" ? {} : (JSON.parse(raw) as Data);

  // ---- language ----
  const languages = data.languages ?? [];
  const codes = languages.map((l) => l.code);
  const mainLanguage = data.language ?? doc.documentElement.lang;

  function pageLanguageOf(tag: string): string | null {
    const lower = tag.toLowerCase();
    const exact = codes.find((c) => c.toLowerCase() === lower);
    if (exact) return exact;
    const [first = "", ...rest] = lower.split(/[-_]/);
    let code = first;
    if (first === "zh") code = rest.some((s) => s === "hant" || s === "tw" || s === "hk") ? "zh-Hant" : "zh-Hans";
    else if (first === "pt") code = rest.includes("pt") ? "pt-PT" : "pt-BR";
    else if (first === "sr") code = rest.includes("latn") ? "sr-Latn" : "sr-Cyrl";
    else if (first === "no" || first === "nn") code = "nb";
    else if (first === "en") code = "en-GB";
    if (codes.includes(code)) return code;
    return codes.find((c) => c.toLowerCase().split("-")[0] === first) ?? null;
  }

  let candidate: string | null = null;
  const asked = new URLSearchParams(location.search).get("lang");
  if (asked !== null) candidate = codes.find((c) => c.toLowerCase() === asked.toLowerCase()) ?? null;
  if (candidate === null) {
    const preferred = navigator.languages && navigator.languages.length > 0 ? navigator.languages : [navigator.language];
    for (const tag of preferred) {
      candidate = tag ? pageLanguageOf(tag) : null;
      if (candidate !== null) break;
    }
  }
  let shown = mainLanguage;
  const translation = candidate !== null && candidate !== mainLanguage ? data.translations?.[candidate] : undefined;
  const template = candidate !== null ? doc.getElementById(`wt-lang-${candidate}`) : null;
  if (candidate !== null && translation && template instanceof HTMLTemplateElement) {
    const copy = template.content.cloneNode(true) as DocumentFragment;
    for (const holder of Array.from(copy.querySelectorAll<HTMLElement>("[data-figure]"))) {
      const figure = staticPage.querySelector(`li[data-index="${holder.dataset.figure ?? ""}"] > figure.wt-figure`);
      if (figure) holder.replaceWith(figure);
      else holder.remove();
    }
    staticPage.replaceChildren(copy);
    data = { ...translation, language: mainLanguage, languages };
    shown = candidate;
    doc.documentElement.lang = candidate;
    doc.title = data.title ?? "";
  }

  const labels = data.labels ?? {};
  const label = (key: string, values: Record<string, string | number> = {}): string =>
    (labels[key] ?? key).replace(/\{(\w+)\}/g, (_, name: string) => (values[name] === undefined ? "" : String(values[name])));
  const items = data.items ?? [];
  const last = items.length + 1;
  const itemAt = (screen: number): Item | undefined => (screen >= 1 && screen <= items.length ? items[screen - 1] : undefined);

  for (const button of Array.from(staticPage.querySelectorAll<HTMLElement>(".wt-copy"))) button.hidden = false;

  // ---- building ----
  function make<K extends keyof HTMLElementTagNameMap>(tag: K, className = "", text?: string): HTMLElementTagNameMap[K] {
    const element = doc.createElement(tag);
    if (className !== "") element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }
  function button(text: string, className = ""): HTMLButtonElement {
    const b = make("button", className, text);
    b.type = "button";
    return b;
  }
  const reflow = (element: HTMLElement) => void element.offsetWidth;
  const replay = (element: HTMLElement, className: string) => {
    element.classList.remove(className);
    reflow(element);
    element.classList.add(className);
  };

  const head = make("header", "wt-head");
  const logo = staticPage.querySelector(".wt-logo");
  if (logo) head.append(logo.cloneNode(true));
  head.append(make("div", "wt-title", data.title ?? ""));
  const tools = make("div", "wt-tools");
  if (languages.length > 1) {
    const select = make("select", "wt-language");
    select.setAttribute("aria-label", label("language"));
    for (const language of languages) {
      const option = make("option", "", language.name);
      option.value = language.code;
      option.lang = language.code;
      option.selected = language.code === shown;
      select.append(option);
    }
    select.addEventListener("change", () => {
      const address = new URL(location.href);
      address.searchParams.set("lang", select.value);
      location.href = address.href;
    });
    tools.append(select);
  }
  const play = button(label("play"), "wt-play");
  play.setAttribute("aria-pressed", "false");
  const speedSelect = make("select", "wt-speed");
  speedSelect.setAttribute("aria-label", label("speed"));
  for (const value of ["0.75", "1", "1.5"]) {
    const option = make("option", "", `${value}×`);
    option.value = value;
    option.selected = value === "1";
    speedSelect.append(option);
  }
  const thumbsToggle = button(label("thumbnails"), "wt-thumbs-toggle");
  thumbsToggle.setAttribute("aria-expanded", "false");
  const reduceButton = button(label("reduceMotion"), "wt-reduce-toggle");
  const allSteps = button(label("allSteps"), "wt-all");
  const fullScreen = button(label("fullScreen"), "wt-full");
  tools.append(play, speedSelect, thumbsToggle, reduceButton, allSteps, fullScreen);
  head.append(tools);

  const main = make("div", "wt-main");
  const stage = make("div", "wt-stage");
  const frame = make("div", "wt-frame");
  const camera = make("div", "wt-camera");
  const picture = make("img");
  const marks = make("div", "wt-marks");
  camera.append(picture, marks);
  const ripple = make("div", "wt-ripple");
  const pointer = make("div", "wt-pointer");
  ripple.setAttribute("aria-hidden", "true");
  pointer.setAttribute("aria-hidden", "true");
  frame.append(camera, ripple, pointer);
  stage.append(frame);
  const card = make("section", "wt-card");
  card.setAttribute("aria-label", label("stepCard"));
  main.append(stage, card);

  const strip = make("nav", "wt-strip");
  strip.setAttribute("aria-label", label("thumbnails"));
  strip.hidden = true;
  const foot = make("footer", "wt-foot");
  const back = button(label("back"), "wt-back-step");
  const next = button(label("next"), "wt-primary wt-next");
  const progress = make("div", "wt-progress");
  const barRow = make("div", "wt-bar-row");
  const bar = make("div", "wt-bar");
  const fill = make("div", "wt-fill");
  bar.append(fill);
  const percentText = make("span", "wt-percent");
  barRow.append(bar, percentText);
  const countdown = make("div", "wt-countdown");
  const countdownFill = make("div");
  countdown.append(countdownFill);
  countdown.hidden = true;
  const dots = make("div", "wt-dots");
  progress.append(barRow, countdown, dots);
  foot.append(back, progress, next);
  const live = make("div", "wt-sr");
  live.setAttribute("role", "status");
  live.setAttribute("aria-live", "polite");

  const marked: { screen: number; element: HTMLElement }[] = [];
  items.forEach((item, position) => {
    if (item.kind !== "step") return;
    const screen = position + 1;
    const name = label("goToStep", { number: item.number ?? "" });
    const thumb = button("", "wt-thumb");
    thumb.setAttribute("aria-label", name);
    const shot = staticPage.querySelector<HTMLImageElement>(`li[data-index="${item.index}"] > figure.wt-figure > img.wt-shot`);
    if (shot) {
      const copy = make("img");
      copy.loading = "lazy";
      copy.alt = "";
      copy.src = shot.src;
      thumb.append(copy);
    }
    thumb.append(make("span", "", String(item.number ?? "")));
    thumb.addEventListener("click", () => go(screen));
    strip.append(thumb);
    const dot = button("", "wt-dot");
    dot.setAttribute("aria-label", name);
    dot.addEventListener("click", () => go(screen));
    dots.append(dot);
    marked.push({ screen, element: thumb }, { screen, element: dot });
  });

  player.append(head, main, strip, foot, live);

  const backToPlayer = button(label("backToPlayer"), "wt-back");
  backToPlayer.hidden = true;
  staticPage.prepend(backToPlayer);

  // ---- state ----
  let current = -1;
  let playing = false;
  let speed = 1;
  const systemReduce = typeof matchMedia === "function" ? matchMedia("(prefers-reduced-motion: reduce)") : null;
  let reduce = systemReduce?.matches ?? false;
  let advanceTimer: ReturnType<typeof setTimeout> | undefined;
  let typingTimer: ReturnType<typeof setTimeout> | undefined;
  let lastPoint: { x: number; y: number } | null = null;
  let typedOnPicture = false;

  function setReduce(on: boolean): void {
    reduce = on;
    player.classList.toggle("wt-reduce", on);
    reduceButton.setAttribute("aria-pressed", String(on));
  }
  setReduce(reduce);
  systemReduce?.addEventListener?.("change", (event) => setReduce(event.matches));

  function stopTyping(): void {
    clearTimeout(typingTimer);
    clearInterval(typingTimer);
    typingTimer = undefined;
  }

  // Types `value` into `target` a code point at a time, after `delay` ms.
  function typeInto(target: HTMLElement, box: HTMLElement, value: string, delay: number): void {
    const characters = Array.from(value);
    if (reduce || characters.length === 0) {
      target.textContent = value;
      return;
    }
    target.textContent = "";
    const every = Math.min(45, 1200 / characters.length);
    let count = 0;
    typingTimer = setTimeout(() => {
      typingTimer = setInterval(() => {
        count += 1;
        target.textContent = characters.slice(0, count).join("");
        box.scrollTop = box.scrollHeight;
        box.scrollLeft = box.scrollWidth;
        if (count >= characters.length) stopTyping();
      }, every);
    }, delay);
  }

  function typedBox(className: string): { box: HTMLElement; text: HTMLElement } {
    const box = make("div", className);
    box.setAttribute("aria-hidden", "true");
    const text = make("span", "wt-typed-value");
    box.append(text, make("span", "wt-caret"));
    return { box, text };
  }

  // ---- the stage ----
  function noPicture(): void {
    player.classList.add("wt-no-picture");
    marks.replaceChildren();
    picture.removeAttribute("src");
    picture.alt = "";
    for (const old of Array.from(camera.querySelectorAll(".wt-typed"))) old.remove();
    pointer.classList.remove("wt-shown");
    lastPoint = null;
  }

  function showTyped(item: Item, value: string, field: NonNullable<Item["field"]>, view: Rect | null): void {
    const zoom = view ? 100 / view.w : 1;
    const across = ((field.h * item.height) / item.width) * zoom;
    const frameWidth = frame.clientWidth;
    const clamp = (low: number, value: number, high: number) => Math.min(high, Math.max(low, value));
    const oneLine = !/[\r\n]/.test(value);
    let look: string;
    const place: Record<string, string> = {};
    let size: number;
    if (field.shape === "circle") {
      look = "wt-typed wt-typed-beside";
      place.left = `${field.x + field.w}%`;
      place.top = `${field.y + field.h / 2}%`;
      place.maxWidth = `${Math.max(100 - field.x - field.w - 2, 20)}%`;
      size = clamp(11, frameWidth * 0.014, 16) / zoom;
    } else if (across <= 6 && oneLine) {
      look = "wt-typed wt-typed-field";
      place.left = `${field.x}%`;
      place.top = `${field.y}%`;
      place.width = `${field.w}%`;
      place.height = `${field.h}%`;
      size = clamp(10, across * 0.005 * frameWidth, 18) / zoom;
    } else {
      look = "wt-typed wt-typed-card";
      place.left = `${field.x}%`;
      place.top = `${field.y}%`;
      place.maxWidth = `${Math.max(field.w, 30)}%`;
      size = clamp(11, frameWidth * 0.014, 16) / zoom;
    }
    const { box, text } = typedBox(look);
    Object.assign(box.style, place);
    box.style.fontSize = `${size}px`;
    camera.append(box);
    typedOnPicture = true;
    typeInto(text, box, value, view ? 900 : 600);
  }

  function placePointer(point: { x: number; y: number }): void {
    pointer.style.left = `${point.x}%`;
    pointer.style.top = `${point.y}%`;
  }

  function showPicture(item: Item): void {
    const figure = staticPage.querySelector(`li[data-index="${item.index}"] > figure.wt-figure`);
    const shot = figure?.querySelector<HTMLImageElement>("img.wt-shot");
    for (const old of Array.from(camera.querySelectorAll(".wt-typed"))) old.remove();
    if (!figure || !shot || !item.width || !item.height) {
      noPicture();
      return;
    }
    player.classList.remove("wt-no-picture");
    picture.src = shot.src;
    picture.alt = shot.alt;
    const view = item.camera ?? null;
    const ratio = view ? (item.width * view.w) / (item.height * view.h) : item.width / item.height;
    frame.style.setProperty("--wt-ratio", String(ratio));
    camera.classList.remove("wt-moving");
    camera.style.transform = "";
    if (view) {
      reflow(camera);
      if (!reduce) camera.classList.add("wt-moving");
      camera.style.transform = `scale(${100 / view.w}) translate(${-view.x}%, ${-view.y}%)`;
    }
    replay(frame, "wt-fade");
    marks.replaceChildren();
    const overlay = figure.querySelector("svg.wt-overlay");
    if (overlay) marks.append(overlay.cloneNode(true));
    replay(marks, "wt-draw");

    if (item.motion?.type === "typed" && item.field) showTyped(item, item.motion.value, item.field, view);

    const click = item.click;
    if (!click) {
      pointer.classList.remove("wt-shown");
      lastPoint = null;
      return;
    }
    const point = view ? { x: ((click.x - view.x) / view.w) * 100, y: ((click.y - view.y) / view.h) * 100 } : { x: click.x, y: click.y };
    pointer.style.transition = "none";
    placePointer(lastPoint && !reduce ? lastPoint : point);
    reflow(pointer);
    pointer.style.transition = "";
    placePointer(point);
    lastPoint = point;
    pointer.classList.add("wt-shown");
    replay(pointer, "wt-press");
    ripple.style.left = `${point.x}%`;
    ripple.style.top = `${point.y}%`;
    replay(ripple, "wt-play");
  }

  // ---- the card ----
  const copyOf = (selector: string, within: ParentNode = staticPage): Node | null => within.querySelector(selector)?.cloneNode(true) ?? null;

  function motionOf(motion: Motion): HTMLElement {
    const row = make("div", "wt-motion");
    row.setAttribute("aria-hidden", "true");
    if (motion.type === "typed") {
      const { box, text } = typedBox("wt-field");
      row.append(box);
      typeInto(text, box, motion.value, 600);
    } else if (motion.type === "keys") {
      motion.keys.forEach((key, n) => {
        if (n > 0) row.append(make("span", "wt-plus", "+"));
        const cap = make("kbd", "wt-key", key);
        cap.style.animationDelay = `${500 + n * 140}ms`;
        row.append(cap);
      });
    } else {
      row.append(make("span", "wt-pill", motion.type === "url" ? motion.url : motion.name));
    }
    return row;
  }

  function fillCard(screen: number, item: Item | undefined): void {
    card.className = "wt-card";
    const parts: Node[] = [];
    const add = (node: Node | null) => {
      if (node) parts.push(node);
    };
    if (screen === 0) {
      parts.push(make("h2", "", data.title ?? ""));
      add(copyOf(".wt-static-head .wt-desc"));
      add(copyOf(".wt-static-head .wt-meta"));
      add(copyOf(".wt-static-intro"));
      const start = button(label("start"), "wt-primary");
      start.addEventListener("click", () => go(1));
      const row = make("div", "wt-card-actions");
      row.append(start);
      parts.push(row);
    } else if (screen === last) {
      parts.push(make("h2", "", label("finished")));
      add(copyOf(".wt-static-outro .wt-notes"));
      const again = button(label("startAgain"), "wt-primary");
      again.addEventListener("click", () => go(1));
      const view = button(label("allSteps"));
      view.addEventListener("click", showStatic);
      const row = make("div", "wt-card-actions");
      row.append(again, view);
      parts.push(row);
    } else if (item) {
      const source = staticPage.querySelector(`li[data-index="${item.index}"]`) ?? staticPage;
      if (item.kind === "block") {
        card.classList.add("wt-card-block", `wt-block-${item.type ?? ""}`);
        if (item.callout) card.classList.add("wt-callout", `wt-callout-${item.callout}`);
        if (item.heading) parts.push(make("h2", "", item.heading));
        add(copyOf(":scope > .wt-notes", source));
      } else {
        const row = make("div", "wt-card-step");
        const number = make("span", "wt-number", String(item.number ?? ""));
        number.setAttribute("aria-hidden", "true");
        row.append(number, make("h2", "wt-card-text", item.text ?? ""));
        parts.push(row);
        if (item.motion && !typedOnPicture) parts.push(motionOf(item.motion));
        add(copyOf(":scope > .wt-code", source));
        add(copyOf(":scope > .wt-output", source));
        add(copyOf(":scope > .wt-notes", source));
      }
    }
    card.replaceChildren(...parts);
    card.scrollTop = 0;
    replay(card, "wt-enter");
  }

  // ---- moving between screens ----
  function fragmentOf(screen: number): string {
    if (screen === last) return "#finish";
    const item = itemAt(screen);
    if (!item) return "";
    return item.kind === "step" ? `#step-${item.number ?? ""}` : `#part-${item.index}`;
  }

  function screenOf(hash: string): number {
    if (hash === "#finish") return last;
    const step = /^#step-(\d+)$/.exec(hash);
    if (step) {
      const at = items.findIndex((i) => i.kind === "step" && i.number === Number(step[1]));
      return at < 0 ? 0 : at + 1;
    }
    const part = /^#part-(\d+)$/.exec(hash);
    if (part) {
      const at = items.findIndex((i) => i.index === Number(part[1]));
      return at < 0 ? 0 : at + 1;
    }
    return 0;
  }

  function go(target: number): void {
    const screen = Math.max(0, Math.min(last, target));
    if (screen === current) return;
    stopTyping();
    current = screen;
    const item = itemAt(screen);
    typedOnPicture = false;
    player.classList.toggle("wt-chapter", item?.kind === "block" && item.type === "header");
    if (item?.kind === "step") showPicture(item);
    else noPicture();
    fillCard(screen, item);
    back.disabled = screen === 0;
    next.disabled = screen === last;
    const percent = Math.round((screen / last) * 100);
    fill.style.width = `${percent}%`;
    percentText.textContent = label("percentDone", { percent });
    for (const { screen: at, element } of marked) {
      element.classList.toggle("wt-active", at === screen);
      if (at === screen) element.setAttribute("aria-current", "step");
      else element.removeAttribute("aria-current");
    }
    try {
      const fragment = fragmentOf(screen);
      history.replaceState(history.state, "", fragment === "" ? location.pathname + location.search : fragment);
    } catch {
      // An address that cannot be replaced (some file views) keeps its fragment.
    }
    if (item?.kind === "step") {
      live.textContent = label("announce", { number: item.number ?? "", total: data.stepCount ?? 0, text: item.text ?? "", alt: item.alt ?? "" });
    } else if (screen === last) live.textContent = label("finished");
    else if (screen === 0) live.textContent = data.title ?? "";
    else live.textContent = item?.heading ?? "";
    if (playing) schedule();
  }

  // ---- playing ----
  function setPlaying(on: boolean): void {
    playing = on;
    play.textContent = label(on ? "pause" : "play");
    play.setAttribute("aria-pressed", String(on));
    if (!on) {
      clearTimeout(advanceTimer);
      countdown.hidden = true;
    }
  }

  function schedule(): void {
    clearTimeout(advanceTimer);
    if (current === last) {
      setPlaying(false);
      return;
    }
    const words = current === 0 ? 20 : (itemAt(current)?.words ?? 0);
    const seconds = Math.max(3, (words / 200) * 60 + 2) / speed;
    countdown.hidden = false;
    countdownFill.style.transition = "none";
    countdownFill.style.width = "0%";
    reflow(countdownFill);
    countdownFill.style.transition = `width ${seconds}s linear`;
    countdownFill.style.width = "100%";
    advanceTimer = setTimeout(() => go(current + 1), seconds * 1000);
  }

  play.addEventListener("click", () => {
    if (playing) {
      setPlaying(false);
      return;
    }
    setPlaying(true);
    if (current === 0 || current === last) {
      if (current === 1) schedule();
      else go(1);
    } else schedule();
  });
  speedSelect.addEventListener("change", () => {
    speed = Number(speedSelect.value) || 1;
    if (playing) schedule();
  });

  // ---- other controls ----
  function showStatic(): void {
    setPlaying(false);
    backToPlayer.hidden = false;
    staticPage.hidden = false;
    player.hidden = true;
    backToPlayer.focus();
  }
  backToPlayer.addEventListener("click", () => {
    backToPlayer.hidden = true;
    staticPage.hidden = true;
    player.hidden = false;
    next.focus();
  });
  allSteps.addEventListener("click", showStatic);
  back.addEventListener("click", () => go(current - 1));
  next.addEventListener("click", () => go(current + 1));
  fullScreen.addEventListener("click", () => {
    try {
      const done = doc.fullscreenElement ? doc.exitFullscreen() : doc.documentElement.requestFullscreen();
      done?.catch(() => {});
    } catch {
      // A refusal leaves the page as it is.
    }
  });
  thumbsToggle.addEventListener("click", () => {
    strip.hidden = !strip.hidden;
    thumbsToggle.setAttribute("aria-expanded", String(!strip.hidden));
    if (!strip.hidden) strip.querySelector(".wt-thumb[aria-current]")?.scrollIntoView({ block: "nearest", inline: "nearest" });
  });
  reduceButton.addEventListener("click", () => setReduce(!reduce));

  doc.addEventListener("keydown", (event) => {
    if (player.hidden || event.altKey || event.ctrlKey || event.metaKey) return;
    const onControl = event.target instanceof Element && event.target.closest("button, select, a, input, textarea") !== null;
    if (event.key === "ArrowRight" || (event.key === " " && !onControl)) {
      event.preventDefault();
      go(current + 1);
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      go(current - 1);
    } else if (event.key === "Home" && !onControl) {
      event.preventDefault();
      go(0);
    } else if (event.key === "End" && !onControl) {
      event.preventDefault();
      go(last);
    }
  });

  let pressedAt: number | null = null;
  stage.addEventListener("pointerdown", (event) => {
    pressedAt = event.clientX;
  });
  stage.addEventListener("pointerup", (event) => {
    if (pressedAt === null) return;
    const moved = event.clientX - pressedAt;
    pressedAt = null;
    if (moved < -50) go(current + 1);
    else if (moved > 50) go(current - 1);
  });
  stage.addEventListener("pointercancel", () => {
    pressedAt = null;
  });

  window.addEventListener("hashchange", () => go(screenOf(location.hash)));
  window.addEventListener("beforeprint", () => {
    for (const details of Array.from(doc.querySelectorAll<HTMLDetailsElement>(".wt-output details"))) details.open = true;
  });

  doc.addEventListener("click", (event) => {
    const copyButton = event.target instanceof Element ? event.target.closest<HTMLElement>(".wt-copy") : null;
    if (!copyButton) return;
    const text = copyButton.closest(".wt-code, .wt-output")?.querySelector("pre")?.textContent ?? "";
    const copied = () => {
      copyButton.textContent = label("copied");
      setTimeout(() => {
        copyButton.textContent = label("copy");
      }, 1500);
    };
    const byField = () => {
      const field = make("textarea");
      field.readOnly = true;
      field.value = text;
      field.className = "wt-sr";
      doc.body.append(field);
      field.select();
      try {
        doc.execCommand("copy");
      } finally {
        field.remove();
      }
      copied();
    };
    if (navigator.clipboard?.writeText) navigator.clipboard.writeText(text).then(copied, byField);
    else byField();
  });

  // ---- start ----
  staticPage.hidden = true;
  player.hidden = false;
  go(screenOf(location.hash));
}
