// The words the application's text reader finds on a screenshot: each word
// with its box in percent of the picture, line by line in reading order.
export type OcrWord = { text: string; x: number; y: number; w: number; h: number };
export type OcrLine = { words: OcrWord[] };
