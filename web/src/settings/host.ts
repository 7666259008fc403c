// What the main window's settings screens share: the settings store, the
// brand store and the file actions. Their notices go to the main window's
// toast through `raise`; their questions to its confirmation dialog.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";

import type { LibraryBridge, PlatformBridge } from "../shell/bridge";
import type { Lookup } from "../shell/errors";
import { describeFailure } from "../shell/errors";
import type { PagePolicy } from "../shell/policy";
import type { ConfirmRequest } from "../ui/ConfirmHost";
import type { ToastMessage } from "../ui/Toast";
import { rasterise_svg } from "./brandFile";
import { BrandStore } from "./brandStore";
import { createFileActions, type Notice } from "./fileActions";
import { SettingsStore } from "./store";

export function useSettingsHost(
  platform: PlatformBridge,
  library: LibraryBridge,
  policy: PagePolicy,
  raise: (message: Omit<ToastMessage, "id">) => void,
  confirm: (request: ConfirmRequest) => Promise<boolean>,
) {
  const { t, i18n } = useTranslation();
  const [busy, setBusy] = useState(false);
  const lookup: Lookup = useCallback((key, values) => (i18n.exists(key) ? i18n.t(key, values) : undefined), [i18n]);
  const notify = useCallback((message: Omit<ToastMessage, "id"> | Notice) => raise(message), [raise]);

  // Made once: they live as long as the main window.
  const [settings] = useState(
    () => new SettingsStore(platform, policy, (failure, fallbackKey) => notify({ kind: "error", text: describeFailure(failure, fallbackKey, lookup) })),
  );
  const [brands] = useState(() => new BrandStore(platform, policy));

  useEffect(() => {
    void settings.load();
    void brands.reload();
  }, [settings, brands]);

  const fileActions = useMemo(
    () =>
      createFileActions({
        platform,
        library,
        settings,
        brands,
        policy,
        t: (key, values) => i18n.t(key, values),
        lookup,
        language: i18n.language,
        confirm: ({ title, intro, lines, confirm: yes }) => confirm({ title, body: intro, lines, yes }),
        notify,
        busy: setBusy,
        rasterise: rasterise_svg,
      }),
    [platform, library, settings, brands, policy, lookup, notify, confirm, i18n.language, t],
  );

  return { settings, brands, fileActions, busy, notify };
}
