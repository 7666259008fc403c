// The product mark: the application icon, the product name and, under it,
// "by" with the maker's wordmark. Large on the welcome screen, small in the
// sidebar.
import { useTranslation } from "react-i18next";

const SIZES = {
  large: { icon: 38, name: 26, wordmark: 16 },
  small: { icon: 30, name: 21, wordmark: 14 },
} as const;

// The application icon: a rounded navy tile with a page and a record dot.
function AppIcon({ size }: { size: number }) {
  return (
    <svg className="flex-none" width={size} height={size} viewBox="0 0 32 32" aria-hidden="true">
      <rect width="32" height="32" rx="7" fill="#1e6ebc" />
      <path d="M9 6h10l5 5v15H9z" fill="#fff" />
      <path d="M19 6v5h5" fill="#bfe9f6" />
      <path d="M12 15h9M12 19h9M12 23h6" stroke="#1e6ebc" strokeWidth="1.6" strokeLinecap="round" />
      <circle cx="24" cy="24" r="5" fill="#b42318" stroke="#fff" strokeWidth="1.5" />
    </svg>
  );
}

// The maker's wordmark, drawn in white, with its text alternative.
function Wordmark({ height, alt }: { height: number; alt: string }) {
  return (
    <svg className="block text-white" height={height} viewBox="0 0 64 16" role="img" aria-label={alt}>
      <text x="0" y="13" fill="currentColor" fontFamily="var(--zuvrak-font-heading)" fontSize="14" fontWeight="700" textLength="63" lengthAdjust="spacingAndGlyphs">
        ZUVRAK
      </text>
    </svg>
  );
}

export function ProductMark({ size }: { size: keyof typeof SIZES }) {
  const { t } = useTranslation();
  const sizes = SIZES[size];
  return (
    <div className="flex items-center gap-2.5 text-white">
      <AppIcon size={sizes.icon} />
      <div className="flex flex-col leading-[1.1]">
        <span className="font-heading font-bold text-white" style={{ fontSize: sizes.name }}>
          {t("app.name")}
        </span>
        <span className="flex items-center gap-1.5 text-xs text-sidebar-muted">
          {t("app.by")} <Wordmark height={sizes.wordmark} alt={t("app.logoAlt")} />
        </span>
      </div>
    </div>
  );
}
