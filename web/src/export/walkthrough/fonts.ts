// The page's built-in faces (Latin subsets), as WOFF2 data URLs placed in
// the walkthrough's style sheet: Jost Bold for headings, Inter for the body.
import interBold from "@fontsource/inter/files/inter-latin-700-normal.woff2?inline";
import interRegular from "@fontsource/inter/files/inter-latin-400-normal.woff2?inline";
import jostBold from "@fontsource/jost/files/jost-latin-700-normal.woff2?inline";

import type { WalkthroughFonts } from "./style";

export const PAGE_FONTS: Readonly<WalkthroughFonts> = Object.freeze({
  headingBold: jostBold,
  bodyRegular: interRegular,
  bodyBold: interBold,
});
