// Word refuses a document holding a character that XML 1.0 does not allow, so
// every text the writer puts into the document goes through `xmlSafe` first.

// C0 controls other than tab, line feed and carriage return; U+FFFE and
// U+FFFF; surrogates that are not part of a pair.
const NOT_IN_XML = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/gu;

export const xmlSafe = (text: string): string => text.replace(NOT_IN_XML, "");
