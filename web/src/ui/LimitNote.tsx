// Says why a field stopped taking text: shown while the field holds as much
// as its limit allows, so a paste cut short or a key that did nothing is
// explained where the user is typing.
import { useTranslation } from "react-i18next";

export function LimitNote({ text, limit, title = false }: { text: string; limit: number; title?: boolean }) {
  const { t } = useTranslation();
  if (text.length < limit) return null;
  return (
    <small className="text-[0.8125rem] text-secondary" role="status" data-limit={limit}>
      {t(title ? "limits.title" : "limits.text", { limit })}
    </small>
  );
}
