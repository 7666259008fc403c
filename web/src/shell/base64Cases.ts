// Texts that are not base64, for the checks of both decoders: the page's own
// and the platform's.
export const NOT_BASE64 = ["QQ=", "Q===", "====", "QQ==QUI=", "QU I=", "QUJ\n", "QUJ-", "QUJD=", "QUJ\u00c9", "QR=A", "QQ\tA"];
