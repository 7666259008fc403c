import { expect, it } from "vitest";

import { EVERY_PART_SHA256, everyPartModel, sha256Hex } from "./wordFixtures";
import { writeWord } from "./writeWord";

// The Node suite pins the same digest: the page writes the bytes Node writes.
it("writes the same bytes in the page as in Node", async () => {
  expect(await sha256Hex(await writeWord(everyPartModel()))).toBe(EVERY_PART_SHA256);
});
