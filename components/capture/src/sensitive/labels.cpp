// Whether the labels of a field say that it holds a password or another
// secret.

#include <array>
#include <vector>

#include "pavix/base/utf.h"
#include "pavix/capture/sensitive.h"
#include "pavix/text/unicode.h"

namespace pavix::capture {

namespace {

// Matched as whole words of the normalised label, in this order.
constexpr std::array<std::string_view, 64> kPasswordWords = {
    "password",
    "passcode",
    "passwd",
    "pwd",
    "pw",
    "pin",
    "secret",
    "token",
    "otp",
    "one time",
    "cvv",
    "cvc",
    "security code",
    "memorable",
    "sort code",
    "account number",
    "card number",
    "card no",
    "passphrase",
    "security key",
    "access key",
    "private key",
    "api key",
    "apikey",
    "verification code",
    "auth code",
    "recovery code",
    "backup code",
    "passwort",
    "kennwort",
    "mot de passe",
    "contraseña",
    "contrasena",
    "contrasenya",
    "senha",
    "palavra passe",
    "wachtwoord",
    "hasło",
    "haslo",
    "heslo",
    "jelszó",
    "jelszo",
    "salasana",
    "lösenord",
    "losenord",
    "adgangskode",
    "passord",
    "parola",
    "пароль",
    "парола",
    "лозинка",
    "şifre",
    "sifre",
    "mật khẩu",
    "mat khau",
    "κωδικός",
    "κωδικος",
    "kata sandi",
    "geslo",
    "lozinka",
    "slaptažodis",
    "slaptazodis",
    "salasõna",
    "pasfhocal",
};

// Scripts without spaces between words: found anywhere in a label as written.
constexpr std::array<std::string_view, 6> kCjkPasswordWords = {
    "密码", "密碼", "パスワード", "暗証", "비밀번호", "암호",
};

// What a label without letters or digits normalises to.
constexpr std::string_view kNoWords = "  ";

// A decoded character; malformed bytes become a value that is no character,
// so they count as neither letter nor digit.
constexpr char32_t kMalformed = 0xFFFFFFFF;

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> chars;
    chars.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = base::decode_utf8(text, pos);
        chars.push_back(c ? *c : kMalformed);
    }
    return chars;
}

bool is_alphanumeric(char32_t c) { return c != kMalformed && text::is_alphanumeric(c); }
bool is_upper(char32_t c) { return c != kMalformed && text::is_uppercase(c); }
bool is_lower(char32_t c) { return c != kMalformed && text::is_lowercase(c); }

// Whether a new word starts at chars[i] inside a run of letters: "userPassword"
// before the P, "APIKey" before the K, but not "PINs" or "URLs".
bool starts_camel_word(const std::vector<char32_t>& chars, std::size_t i) {
    if (i == 0 || !is_upper(chars[i])) return false;
    const char32_t previous = chars[i - 1];
    if (is_lower(previous)) return true;
    if (!is_upper(previous) || i + 1 >= chars.size() || !is_lower(chars[i + 1])) return false;
    const bool plural_s = chars[i + 1] == U's' && (i + 2 >= chars.size() || !is_alphanumeric(chars[i + 2]));
    return !plural_s;
}

const std::vector<std::string>& normalised_password_words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        out.reserve(kPasswordWords.size());
        for (const std::string_view word : kPasswordWords) out.push_back(normalise_label_words(word));
        return out;
    }();
    return words;
}

bool any_contains(const std::vector<std::string>& labels, std::string_view word) {
    for (const auto& label : labels)
        if (label.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string normalise_label_words(std::string_view label) {
    const std::vector<char32_t> chars = decode(label);
    std::string out = " ";
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (!is_alphanumeric(c)) {
            if (out.back() != ' ') out.push_back(' ');
            continue;
        }
        if (starts_camel_word(chars, i) && out.back() != ' ') out.push_back(' ');
        text::append_lower(out, c);
    }
    if (out.back() != ' ') out.push_back(' ');
    return out.size() == 1 ? std::string(kNoWords) : out;
}

bool label_means_password(std::span<const std::string_view> labels, std::span<const std::string> further_words) {
    std::vector<std::string> normalised;
    normalised.reserve(labels.size());
    for (const std::string_view label : labels)
        if (!label.empty()) normalised.push_back(normalise_label_words(label));

    for (const auto& word : normalised_password_words())
        if (any_contains(normalised, word)) return true;
    for (const auto& further : further_words) {
        const std::string word = normalise_label_words(further);
        // A pattern without letters or digits would match every label that
        // has none either (an unnamed field, a bare "*"), marking elements
        // sensitive for no reason; it never matches.
        if (word == kNoWords) continue;
        if (any_contains(normalised, word)) return true;
    }
    for (const std::string_view label : labels)
        for (const std::string_view word : kCjkPasswordWords)
            if (label.find(word) != std::string_view::npos) return true;
    return false;
}

bool label_means_password(std::string_view label, std::span<const std::string> further_words) {
    return label_means_password(std::span<const std::string_view>(&label, 1), further_words);
}

}  // namespace pavix::capture
