// The editor's pictures as data URLs, by media id and size. Full pictures
// and thumbnails are kept apart, each least recently used out first.
import type { EditorStorage } from "./editingStore";

export const FULL_PICTURES = 24;
export const THUMBNAILS = 400;

export class PictureCache {
  private readonly full = new Map<string, string>();
  private readonly thumbs = new Map<string, string>();
  private readonly loading = new Map<string, Promise<string | null>>();

  private of(thumbnail: boolean) {
    return thumbnail ? { map: this.thumbs, limit: THUMBNAILS } : { map: this.full, limit: FULL_PICTURES };
  }

  // A picture found becomes the most recently used.
  get(mediaId: string, thumbnail: boolean): string | undefined {
    const { map } = this.of(thumbnail);
    const url = map.get(mediaId);
    if (url === undefined) return undefined;
    map.delete(mediaId);
    map.set(mediaId, url);
    return url;
  }

  // Both copies of a picture held now, without reading any.
  copies(mediaId: string): { full?: string; small?: string } {
    return { full: this.full.get(mediaId), small: this.thumbs.get(mediaId) };
  }

  put(mediaId: string, thumbnail: boolean, url: string): void {
    const { map, limit } = this.of(thumbnail);
    map.delete(mediaId);
    map.set(mediaId, url);
    while (map.size > limit) map.delete(map.keys().next().value!);
  }

  // The picture from the cache, else loaded through the storage (null when it cannot be).
  load(storage: Pick<EditorStorage, "loadImage">, mediaId: string, thumbnail: boolean): Promise<string | null> {
    const cached = this.get(mediaId, thumbnail);
    if (cached !== undefined) return Promise.resolve(cached);
    const key = `${thumbnail ? "t" : "f"}:${mediaId}`;
    const running = this.loading.get(key);
    if (running) return running;
    const loaded = storage.loadImage(mediaId, thumbnail).then(
      (answer) => {
        this.loading.delete(key);
        if (typeof answer !== "string") return null;
        this.put(mediaId, thumbnail, answer);
        return answer;
      },
      () => {
        this.loading.delete(key);
        return null;
      },
    );
    this.loading.set(key, loaded);
    return loaded;
  }
}
