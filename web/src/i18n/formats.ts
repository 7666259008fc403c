// Dates, times and sizes as the interface writes them.
import type { TextKey } from "./catalogue";

export type DateField = "day" | "month" | "year";
const ENGLISH_ORDER: DateField[] = ["day", "month", "year"];
const DATE_OPTIONS: Intl.DateTimeFormatOptions = { day: "2-digit", month: "2-digit", year: "numeric" };
const two = (n: number) => String(n).padStart(2, "0");

// The platform formats only for locales it knows; for others it would quietly
// use its own default, so those get the English form instead.
function platformFormat(code: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat | null {
  try {
    return Intl.DateTimeFormat.supportedLocalesOf(code).length > 0 ? new Intl.DateTimeFormat(code, options) : null;
  } catch {
    return null;
  }
}

// 31/12/2026 in English; the locale's short date with two-digit day and
// month and the full year elsewhere.
export function formatDate(date: Date, code: string): string {
  const format = code === "en" ? null : platformFormat(code, DATE_OPTIONS);
  return format ? format.format(date) : `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()}`;
}

// The order of day, month and year in the language's short date.
export function dateFieldOrder(code: string): DateField[] {
  const format = code === "en" ? null : platformFormat(code, DATE_OPTIONS);
  if (!format) return ENGLISH_ORDER;
  const order = format
    .formatToParts(new Date(2026, 11, 31))
    .map((part) => part.type)
    .filter((type): type is DateField => type === "day" || type === "month" || type === "year");
  return order.length === 3 ? order : ENGLISH_ORDER;
}

// A date typed in the language's order ("31/12/26" in English) as ISO text
// ("2026-12-31"), or null when it is not a real date.
export function parseTypedDate(text: string, code: string): string | null {
  const numbers = text.match(/\d+/g);
  if (!numbers || numbers.length !== 3) return null;
  const fields = { day: 0, month: 0, year: 0 };
  dateFieldOrder(code).forEach((field, i) => (fields[field] = Number(numbers[i])));
  let { year } = fields;
  const { month, day } = fields;
  if (year < 100) year += 2000;
  if (year > 9999 || month < 1 || month > 12 || day < 1) return null;
  if (day > daysInMonth(year, month)) return null;
  return `${String(year).padStart(4, "0")}-${two(month)}-${two(day)}`;
}

const isLeapYear = (year: number) => (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
const daysInMonth = (year: number, month: number) =>
  month === 2 ? (isLeapYear(year) ? 29 : 28) : [4, 6, 9, 11].includes(month) ? 30 : 31;

// Hours and minutes, two digits each, in the locale's form (English: 24-hour).
export function formatTime(date: Date, code: string): string {
  const format = platformFormat(code === "en" ? "en-GB" : code, { hour: "2-digit", minute: "2-digit" });
  return format ? format.format(date) : `${two(date.getHours())}:${two(date.getMinutes())}`;
}

export type Texts = { language: string; translate: (key: TextKey, values?: Record<string, string | number>) => string };

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const startOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();

// When a guide was last edited, as the guide cards say it.
export function relativeEditTime(stamp: string | number | Date, now: Date, texts: Texts): string {
  const then = new Date(stamp);
  if (Number.isNaN(then.getTime())) return "";
  const ago = now.getTime() - then.getTime();
  if (ago < MINUTE) return texts.translate("dates.justNow");
  if (ago < HOUR) return texts.translate("dates.minutesAgo", { count: Math.floor(ago / MINUTE) });
  const sameDay = startOfDay(now) === startOfDay(then);
  if (ago < 24 * HOUR && sameDay) return texts.translate("dates.hoursAgo", { count: Math.floor(ago / HOUR) });
  // Rounded: a day across a clock change is 23 or 25 hours long.
  const days = Math.round((startOfDay(now) - startOfDay(then)) / (24 * HOUR));
  if (days === 1) return texts.translate("dates.yesterday");
  if (days < 7) return texts.translate("dates.daysAgo", { count: days });
  return formatDate(then, texts.language);
}

const SIZE_UNITS = ["KB", "MB", "GB", "TB"] as const;

// 1023 bytes, 1.5 KB, 150 MB: whole numbers from 100 up, one decimal below.
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${Math.round(bytes)} bytes`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const shown = value >= 100 ? Math.round(value) : Number(value.toFixed(1));
  return `${shown} ${SIZE_UNITS[unit]}`;
}
