// Export pictures: a step's screenshot cropped, blurred and marked once for
// every writer.
export type PictureOverlay = unknown;

export type ExportPicture = {
  dataUrl: string;
  width: number;
  height: number;
  overlay?: PictureOverlay;
  camera?: { x: number; y: number; w: number; h: number } | null;
};
