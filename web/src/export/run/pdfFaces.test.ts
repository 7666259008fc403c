// Choosing the PDF faces: the brand's fonts, the coverage check and the
// fallback families, over tiny TrueType files that hold only a cmap.
import { describe, expect, it } from "vitest";
import { BUILT_IN_BRAND, type BrandProfile } from "../../settings/brandProfile";
import { toBase64 } from "../../shell/base64";
import { fixtureModel, fixtureStep } from "../pdf/pdfFixtures";
import { builtInFaces } from "../pdf/faces";
import { choosePdfFaces, type FontFaces, type FontFinder } from "./pdfFaces";
import { cmapFont, familyOf } from "./runFixtures";

const noFonts: BrandProfile = { ...BUILT_IN_BRAND, headingFont: null, bodyFont: null };
const LATIN = [0x20, 0x7e] as [number, number];
const HANGUL = [0xac00, 0xd7af] as [number, number];
const HAN = [0x3400, 0x9fff] as [number, number];
const modelSaying = (text: string, language = "en") => fixtureModel({ language, items: [fixtureStep(1, { text })] });

async function choose(text: string, families: Record<string, FontFaces | "fails">, language = "en", brand = noFonts) {
  const asked: string[] = [];
  const chosen = await choosePdfFaces(modelSaying(text, language), brand, async (family) => {
    asked.push(family);
    const answer = families[family];
    if (answer === "fails") throw new Error("fonts_family failed");
    return answer ?? familyOf(null);
  });
  return { ...chosen, asked };
}

describe("PDF faces", () => {
  it("keeps the built-in faces and asks for no font when the text is plain Latin or emoji", async () => {
    for (const text of ["Click Save then OK", "Click ✅ and 👍🏽 and é"]) {
      const { faces, fontsMissing, asked } = await choose(text, {});
      expect(asked).toEqual([]);
      expect(fontsMissing).toBe(false);
      expect(faces.body.normal).toBe(builtInFaces().body.normal);
    }
  });

  it("tries the Korean families in order and stops at the first that covers", async () => {
    const gulim = familyOf(cmapFont(LATIN, HANGUL));
    const { faces, asked, fontsMissing } = await choose("저장 클릭", { Gulim: gulim, "Noto Sans KR": familyOf(cmapFont(HANGUL)) });
    expect(asked).toEqual(["Malgun Gothic", "Gulim"]);
    expect([faces.heading.normal, faces.body.normal, faces.body.bold]).toEqual([gulim.regular, gulim.regular, gulim.regular]);
    expect(fontsMissing).toBe(false);
  });

  it.each([
    ["zh-Hant", "Microsoft JhengHei"],
    ["zh-Hans", "Microsoft YaHei"],
  ])("asks the Han families of %s first, each once", async (language, first) => {
    const { asked, fontsMissing } = await choose("保存", {}, language);
    expect(asked[0]).toBe(first);
    expect(new Set(asked).size).toBe(asked.length);
    expect(asked).toContain("Liberation Sans");
    expect(fontsMissing).toBe(true);
  });

  it("takes the family covering most when none covers all, and marks fonts missing", async () => {
    const some = familyOf(cmapFont([0xac00, 0xac00]));
    const more = familyOf(cmapFont([0xac00, 0xac00], [0xc800, 0xc800]));
    const { faces, fontsMissing } = await choose("가 저 장", { Gulim: some, Arial: more });
    expect(faces.body.normal).toBe(more.regular);
    expect(fontsMissing).toBe(true);
  });

  it("uses uploaded brand fonts without a look-up, and counts a failed look-up as no font", async () => {
    const uploaded = cmapFont(LATIN, HAN);
    const brand: BrandProfile = {
      ...noFonts,
      headingFont: { family: "House", uploaded: { regular: toBase64(uploaded), bold: null } },
      bodyFont: { family: "Body Face", uploaded: null },
    };
    const { faces, asked } = await choose("保存", { "Body Face": "fails", "Microsoft YaHei": familyOf(cmapFont(HAN)) }, "zh-Hans", brand);
    expect(faces.heading.normal).toEqual(uploaded);
    expect(asked[0]).toBe("Body Face");
    expect(asked.filter((f) => f === "House")).toEqual([]);
    expect(asked[1]).toBe("Microsoft YaHei");
  });

  // The session found none of the Japanese families but Noto Sans CJK JP at
  // the last pass, nor the built-in brand's fonts.
  describe("the families not found at the last pass", () => {
    const JAPANESE = cmapFont([0x20, 0xff], [0x2000, 0x206f], [0x3000, 0x30ff], [0x4e00, 0x9fff], [0xff00, 0xffef]);
    const KANA = cmapFont([0x20, 0xff], [0x3040, 0x30ff]);
    const lastPass: Record<string, "found" | "missing"> = { "Yu Gothic": "missing", Meiryo: "missing", "MS Gothic": "missing", "Noto Sans CJK JP": "found" };
    const cjk = familyOf(JAPANESE);

    it.each([
      ["none is installed since", { "Noto Sans CJK JP": cjk }, cjk],
      ["Meiryo is installed since", { Meiryo: familyOf(JAPANESE), "Noto Sans CJK JP": cjk }, "Meiryo"],
      ["Meiryo, drawing only kana, is installed since", { Meiryo: familyOf(KANA), "Noto Sans CJK JP": cjk }, cjk],
      ["the brand's body font is installed since and draws it all", { Aptos: familyOf(JAPANESE), "Noto Sans CJK JP": cjk }, "Aptos"],
    ] as const)("are asked again together, beside the brand's, and the family is picked as one after another would: %s", async (_case, installed, expected) => {
      const families: Record<string, FontFaces> = installed;
      const model = modelSaying("「保存」をクリックします", "ja");
      const inOrder = await choose("「保存」をクリックします", families, "ja", BUILT_IN_BRAND);

      const asked: string[] = [];
      let release = () => {};
      const released = new Promise<void>((resolve) => (release = resolve));
      const finder: FontFinder = async (family) => {
        asked.push(family);
        await released;
        return families[family] ?? null;
      };
      finder.known = (family) => lastPass[family] ?? (family === "Century Gothic" || family === "Aptos" ? "missing" : undefined);
      const choosing = choosePdfFaces(model, BUILT_IN_BRAND, finder);
      await new Promise((resolve) => setTimeout(resolve, 0));
      // Out together before any answer; a family not asked before waits its turn.
      expect([...asked].sort()).toEqual(["Aptos", "Century Gothic", "MS Gothic", "Meiryo", "Noto Sans CJK JP", "Yu Gothic"]);
      release();
      const together = await choosing;

      const chosen = typeof expected === "string" ? families[expected]! : expected;
      expect(together.faces.body.normal).toBe(chosen.regular);
      expect([together.faces.heading.normal, together.faces.body.normal, together.fontsMissing]).toEqual([
        inOrder.faces.heading.normal,
        inOrder.faces.body.normal,
        inOrder.fontsMissing,
      ]);
      expect(asked).not.toContain("Noto Sans JP");
    });
  });
});
