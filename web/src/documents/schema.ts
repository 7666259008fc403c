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
export const MAX_TRANSLATIONS = 64;

const text = (max: number) => z.string().max(max);
const finite = z.number(); // zod refuses NaN and the infinities
export const idSchema = z.string().regex(/^[A-Za-z0-9_-]{1,128}$/);
export const sortKeySchema = z.string().regex(/^[0-9a-z]{1,200}$/);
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

const linkHref = text(2048).refine((href) => /^(https?|mailto):/i.test(href), { message: LINK_SCHEME_MESSAGE });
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
      text: text(20000).optional(),
      attrs: nodeAttrs.optional(),
      marks: z.array(markSchema).max(10).optional(),
      content: z.array(richTextNodeSchema).max(2000).optional(),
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
    z.object({ type: z.literal("label"), x: finite, y: finite, text: text(500), colour }),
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
const contentBlockSchema = z.object({ type: z.enum(BLOCK_TYPES), heading: text(500), body: richTextOrNull });
export type ContentBlock = z.infer<typeof contentBlockSchema>;

export const CODE_LANGUAGES = ["powershell", "cmd", "bash", "excel", "python", "javascript", "sql", "json", "xml", "plain"] as const;
export type CodeLanguage = (typeof CODE_LANGUAGES)[number];
export const codeBlockSchema = z.object({
  text: text(20000),
  language: z.enum(CODE_LANGUAGES).catch("plain"),
  output: text(16384).nullable(),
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
  name: text(2000),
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
    title: text(300).optional(),
    description: text(5000).optional(),
    intro: richTextOrNull.optional(),
    outro: richTextOrNull.optional(),
  })
  .transform(withoutUndefined);
export type GuideTranslation = z.infer<typeof guideTranslationSchema>;

const stepTranslationSchema = z
  .object({
    actionText: text(2000).optional(),
    notes: richTextOrNull.optional(),
    altText: text(2000).nullable().optional(),
    heading: text(500).optional(),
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
    action: text(40),
    actionText: text(2000),
    textParts: z
      .object({ verb: text(200), target: text(2000), kind: text(200), value: text(2000).optional() })
      .transform(withoutUndefined),
    showValue: z.boolean(),
    textEdited: z.boolean(),
    notes: richTextOrNull,
    altText: text(2000).nullable(),
    context: z.object({ app: text(260).nullable(), windowTitle: text(2000) }),
    target: z.json(),
    media: z
      .object({
        id: idSchema.nullable(),
        width: z.number().nullable(),
        height: z.number().nullable(),
        scale: z.number().nullable(),
        captureRect: z.tuple([finite, finite, finite, finite]).nullable(),
        notifications: z.array(areaSchema).max(50).optional(),
      })
      .transform(withoutUndefined)
      .nullable(),
    highlight: z.object({ shape: z.enum(["circle", "box"]), x: finite, y: finite, w: finite, h: finite }).nullable(),
    crop: areaSchema.extend({ source: z.enum(["auto", "manual"]) }).nullable(),
    redactions: z.array(areaSchema.extend({ source: z.enum(["manual", "suggested"]) })).max(500),
    notPersonal: z.array(areaSchema).max(200).optional(),
    annotations: z.array(annotationSchema).max(200),
    block: contentBlockSchema.nullable(),
    code: codeBlockSchema.nullable().optional(),
    capturedAt: z.string(),
    updatedAt: z.string(),
    updatedBy: text(200),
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
    title: text(300),
    description: text(5000),
    intro: richTextOrNull,
    outro: richTextOrNull,
    brandProfileId: z.string().nullable(),
    tags: z.array(text(60)).max(50),
    owner: text(200),
    reviewBy: z.string().nullable(),
    createdAt: z.string(),
    createdBy: text(200),
    updatedAt: z.string(),
    updatedBy: text(200),
    recordingSessionId: idSchema.optional(),
    language: languageCodeSchema.optional(),
    tone: droppedWhenBad(z.enum(TONES)),
    translations: translations(guideTranslationSchema).optional(),
    formatVersion,
  })
  .transform(withoutUndefined);
export type GuideV1 = z.infer<typeof guideSchema>;

export type GuideDocument = { guide: GuideV1; steps: StepV1[] };
