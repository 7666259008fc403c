// The guide and step records as the page checks them: the same JSON form the
// application stores ("guide.json" and one file per step), with every field
// present and within its limits once a record has passed. Limits count UTF-16
// code units, as string length does. Unknown keys are dropped from every
// record. Records come out with their keys in the order below.
import { z } from "zod";

// The content policy forbids eval: zod must not compile its checks at run time.
z.config({ jitless: true });

export const NEWER_FORMAT_MESSAGE = "This guide was made by a newer version of Pavix.";
export const NOT_A_DOCUMENT_MESSAGE = "Rich text must start with a document node.";
export const LINK_SCHEME_MESSAGE = "Only web and email links are allowed.";
export const TOO_MANY_LANGUAGES_MESSAGE = "Too many languages.";

// Every limit of the guide and step records: texts in UTF-16 code units,
// lists in entries. The fields the user types into, the marks editor, the
// editing store and the loader all take their limits from here.
export const LIMITS = {
  id: 128,
  sortKey: 200,
  title: 300,
  description: 5000,
  tags: 50,
  tag: 60,
  owner: 200,
  author: 200,
  action: 40,
  stepText: 2000,
  verb: 200,
  targetName: 2000,
  controlType: 200,
  typedValue: 2000,
  altText: 2000,
  appName: 260,
  windowTitle: 2000,
  notifications: 50,
  redactions: 500,
  notPersonal: 200,
  annotations: 200,
  label: 500,
  heading: 500,
  code: 20000,
  output: 16384,
  naming: 2000,
  richText: 20000,
  richTextMarks: 10,
  richTextItems: 2000,
  link: 2048,
  languages: 64,
  // A review comment (kept beside the guide, not in it).
  comment: 5000,
} as const;
export const MAX_TRANSLATIONS = LIMITS.languages;

// A text of at most `max` UTF-16 code units: string length, as the fields
// and the application count (zod's own string limit counts code points).
const text = (max: number) =>
  z.string().check((ctx) => {
    if (ctx.value.length > max) ctx.issues.push({ code: "too_big", origin: "string", maximum: max, inclusive: true, input: ctx.value });
  });
const finite = z.number(); // zod refuses NaN and the infinities
export const idSchema = z.string().regex(new RegExp(`^[A-Za-z0-9_-]{1,${LIMITS.id}}$`));
export const sortKeySchema = z.string().regex(new RegExp(`^[0-9a-z]{1,${LIMITS.sortKey}}$`));
// "en", "pt-BR", "sr-Latn", "zh-Hans": 2 or 3 letters, then up to two parts.
export const languageCodeSchema = z.string().regex(/^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8}){0,2}$/);
const formatVersion = z.number().int().min(1).max(1, { message: NEWER_FORMAT_MESSAGE });

// A field whose bad value is dropped rather than failing the record: it
// reads as undefined, and `withoutUndefined` takes the key away.
const droppedWhenBad = <T extends z.ZodType>(schema: T) => schema.optional().catch(undefined);
function withoutUndefined<T extends Record<string, unknown>>(record: T): T {
  for (const key of Object.keys(record)) if (record[key] === undefined) delete record[key];
  return record;
}

export const TONES = ["casual", "plain", "formal"] as const;
export type Tone = (typeof TONES)[number];

// ---- rich text ---------------------------------------------------------------

export const CALLOUT_KINDS = ["note", "tip", "warning", "important"] as const;
export type CalloutKind = (typeof CALLOUT_KINDS)[number];

// The links a guide may hold, as the application stores them: an address
// that starts with "http://", "https://" or "mailto:" in any letter case, of
// at most LIMITS.link UTF-16 units, with no control character and no lone
// surrogate. Answers what is wrong with one: "scheme" for another kind of
// address, "address" for one that is not a usable web or email address
// ("https:foo"), "length" for one over the limit; null when it may be stored.
export type LinkFault = "scheme" | "address" | "length";
export function linkFault(href: string): LinkFault | null {
  // Without the u flag, letter case folds ASCII letters only.
  if (!/^(https?:\/\/|mailto:)/i.test(href)) return /^(https?|mailto):/i.test(href) ? "address" : "scheme";
  if (href.length > LIMITS.link) return "length";
  if (/[\u0000-\u001f\u007f-\u009f]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(href)) return "address";
  return null;
}

// Records are read by a looser rule, so that a draft kept with such a link
// still opens (the application refuses the link when the guide is saved);
// links typed in follow linkFault.
const linkHref = text(LIMITS.link).refine((href) => /^(https?|mailto):/i.test(href), { message: LINK_SCHEME_MESSAGE });
const markSchema = z.discriminatedUnion("type", [
  z.object({ type: z.literal("bold") }),
  z.object({ type: z.literal("italic") }),
  z.object({ type: z.literal("link"), attrs: z.object({ href: linkHref }) }),
]);
export type Mark = z.infer<typeof markSchema>;

export type RichTextNode = {
  type: "doc" | "paragraph" | "text" | "heading" | "bulletList" | "orderedList" | "listItem" | "hardBreak" | "callout";
  text?: string;
  attrs?: { level?: number; start?: number; kind?: CalloutKind };
  marks?: Mark[];
  content?: RichTextNode[];
};

const nodeAttrs = z
  .object({
    level: z.number().int().min(1).max(3).optional(),
    start: z.number().int().min(0).optional(),
    kind: z.enum(CALLOUT_KINDS).catch("note").optional(),
  })
  .transform(withoutUndefined);

export const richTextNodeSchema: z.ZodType<RichTextNode> = z.lazy(() =>
  z
    .object({
      type: z.enum(["doc", "paragraph", "text", "heading", "bulletList", "orderedList", "listItem", "hardBreak", "callout"]),
      text: text(LIMITS.richText).optional(),
      attrs: nodeAttrs.optional(),
      marks: z.array(markSchema).max(LIMITS.richTextMarks).optional(),
      content: z.array(richTextNodeSchema).max(LIMITS.richTextItems).optional(),
    })
    .transform(withoutUndefined),
);

export const richTextSchema = richTextNodeSchema.refine((node) => node.type === "doc", { message: NOT_A_DOCUMENT_MESSAGE });
const richTextOrNull = richTextSchema.nullable();

// ---- marks on pictures -------------------------------------------------------

export const areaSchema = z.object({ x: finite, y: finite, w: finite, h: finite });
export type Area = z.infer<typeof areaSchema>;

export const ANNOTATION_COLOURS = { red: "#D92D20", amber: "#DC8A00", green: "#1E8A4C", black: "#101828", white: "#FFFFFF" } as const;
export type AnnotationColour = keyof typeof ANNOTATION_COLOURS;
const colour = droppedWhenBad(z.enum(Object.keys(ANNOTATION_COLOURS) as [AnnotationColour, ...AnnotationColour[]]));
const pair = z.tuple([finite, finite]);

const annotationSchema = z
  .discriminatedUnion("type", [
    z.object({ type: z.literal("arrow"), from: pair, to: pair, colour }),
    z.object({ type: z.literal("label"), x: finite, y: finite, text: text(LIMITS.label), colour }),
    z.object({ type: z.literal("box"), x: finite, y: finite, w: finite, h: finite, colour }),
  ])
  .transform(withoutUndefined);
export type Annotation = z.infer<typeof annotationSchema>;

// The hex colour an annotation is drawn in; `fallback` for one without colour.
export function annotationColour(annotation: { colour?: AnnotationColour }, fallback: string): string {
  return annotation.colour ? ANNOTATION_COLOURS[annotation.colour] : fallback;
}

// ---- blocks, code and naming ---------------------------------------------------

export const BLOCK_TYPES = ["header", "text", "callout", "tip", "warning", "alert"] as const;
export type BlockType = (typeof BLOCK_TYPES)[number];
const contentBlockSchema = z.object({ type: z.enum(BLOCK_TYPES), heading: text(LIMITS.heading), body: richTextOrNull });
export type ContentBlock = z.infer<typeof contentBlockSchema>;

export const CODE_LANGUAGES = ["powershell", "cmd", "bash", "excel", "python", "javascript", "sql", "json", "xml", "plain"] as const;
export type CodeLanguage = (typeof CODE_LANGUAGES)[number];
export const codeBlockSchema = z.object({
  text: text(LIMITS.code),
  language: z.enum(CODE_LANGUAGES).catch("plain"),
  output: text(LIMITS.output).nullable(),
  outputShortened: z.boolean(),
});
export type CodeBlock = z.infer<typeof codeBlockSchema>;

export const NAMING_KINDS = [
  "button", "link", "menuItem", "tab", "field", "namedField", "textArea", "checkbox", "radio", "dropdown", "switch",
  "picture", "listItem", "closeButton", "minimiseButton", "maximiseButton", "restoreButton", "filterButton", "document",
  "inputPanel", "other",
] as const;
export type NamingKind = (typeof NAMING_KINDS)[number];
export const NAMING_SOURCES = ["element", "ancestor", "page", "taskbar", "titleBar", "screen", "menu", "window"] as const;
export type NamingSource = (typeof NAMING_SOURCES)[number];
export const namingSchema = z.object({
  name: text(LIMITS.naming),
  kind: z.enum(NAMING_KINDS),
  source: z.enum(NAMING_SOURCES),
  needsReview: z.boolean(),
});
export type Naming = z.infer<typeof namingSchema>;

// ---- translations ------------------------------------------------------------------

function translations<T extends z.ZodType>(entry: T) {
  return z
    .record(languageCodeSchema, entry)
    .refine((map) => Object.keys(map).length <= MAX_TRANSLATIONS, { message: TOO_MANY_LANGUAGES_MESSAGE });
}

const guideTranslationSchema = z
  .object({
    title: text(LIMITS.title).optional(),
    description: text(LIMITS.description).optional(),
    intro: richTextOrNull.optional(),
    outro: richTextOrNull.optional(),
  })
  .transform(withoutUndefined);
export type GuideTranslation = z.infer<typeof guideTranslationSchema>;

const stepTranslationSchema = z
  .object({
    actionText: text(LIMITS.stepText).optional(),
    notes: richTextOrNull.optional(),
    altText: text(LIMITS.altText).nullable().optional(),
    heading: text(LIMITS.heading).optional(),
    body: richTextOrNull.optional(),
  })
  .transform(withoutUndefined);
export type StepTranslation = z.infer<typeof stepTranslationSchema>;

// ---- the records ---------------------------------------------------------------------

export const stepSchema = z
  .object({
    id: idSchema,
    sortKey: sortKeySchema,
    kind: z.enum(["interaction", "block"]),
    action: text(LIMITS.action),
    actionText: text(LIMITS.stepText),
    textParts: z
      .object({
        verb: text(LIMITS.verb),
        target: text(LIMITS.targetName),
        kind: text(LIMITS.controlType),
        value: text(LIMITS.typedValue).optional(),
      })
      .transform(withoutUndefined),
    showValue: z.boolean(),
    textEdited: z.boolean(),
    notes: richTextOrNull,
    altText: text(LIMITS.altText).nullable(),
    context: z.object({ app: text(LIMITS.appName).nullable(), windowTitle: text(LIMITS.windowTitle) }),
    target: z.json(),
    media: z
      .object({
        id: idSchema.nullable(),
        width: z.number().nullable(),
        height: z.number().nullable(),
        scale: z.number().nullable(),
        captureRect: z.tuple([finite, finite, finite, finite]).nullable(),
        notifications: z.array(areaSchema).max(LIMITS.notifications).optional(),
      })
      .transform(withoutUndefined)
      .nullable(),
    highlight: z.object({ shape: z.enum(["circle", "box"]), x: finite, y: finite, w: finite, h: finite }).nullable(),
    crop: areaSchema.extend({ source: z.enum(["auto", "manual"]) }).nullable(),
    redactions: z.array(areaSchema.extend({ source: z.enum(["manual", "suggested"]) })).max(LIMITS.redactions),
    notPersonal: z.array(areaSchema).max(LIMITS.notPersonal).optional(),
    annotations: z.array(annotationSchema).max(LIMITS.annotations),
    block: contentBlockSchema.nullable(),
    code: codeBlockSchema.nullable().optional(),
    capturedAt: z.string(),
    updatedAt: z.string(),
    updatedBy: text(LIMITS.author),
    formatVersion,
    reviewRequired: z.boolean().optional(),
    naming: droppedWhenBad(namingSchema),
    translations: translations(stepTranslationSchema).optional(),
  })
  .transform(withoutUndefined);
export type StepV1 = z.infer<typeof stepSchema>;

export const guideSchema = z
  .object({
    id: idSchema,
    title: text(LIMITS.title),
    description: text(LIMITS.description),
    intro: richTextOrNull,
    outro: richTextOrNull,
    brandProfileId: z.string().nullable(),
    tags: z.array(text(LIMITS.tag)).max(LIMITS.tags),
    owner: text(LIMITS.owner),
    reviewBy: z.string().nullable(),
    createdAt: z.string(),
    createdBy: text(LIMITS.author),
    updatedAt: z.string(),
    updatedBy: text(LIMITS.author),
    recordingSessionId: idSchema.optional(),
    language: languageCodeSchema.optional(),
    tone: droppedWhenBad(z.enum(TONES)),
    translations: translations(guideTranslationSchema).optional(),
    formatVersion,
  })
  .transform(withoutUndefined);
export type GuideV1 = z.infer<typeof guideSchema>;

export type GuideDocument = { guide: GuideV1; steps: StepV1[] };
