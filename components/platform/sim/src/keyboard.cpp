// A US keyboard layout with AltGr and one dead key, as ToUnicodeEx sees it.
//
// The layout is the US one, with two additions found on international
// variants: AltGr (right Alt, or Ctrl and Alt together) types a few extra
// characters (AltGr+E "é", AltGr+Shift+E "É", AltGr+5 "€", AltGr+Q "ä"), and
// the apostrophe key is a dead acute accent: it types nothing, and the next
// key types its accented form ("é"), or the accent and the key when there is
// none ("'x"), or the apostrophe alone after Space.

#include <cstring>
#include <optional>
#include <string>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;

namespace {

constexpr HKL kUsLayout{0x04090409};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool caps = false;
};

bool down(const BYTE* state, BYTE vk) { return (state[vk] & 0x80) != 0; }

std::optional<char16_t> shifted_symbol(UINT vk, bool shift) {
    static constexpr char16_t digits[] = u")!@#$%^&*(";
    if (vk >= '0' && vk <= '9') return shift ? digits[vk - '0'] : static_cast<char16_t>(vk);
    struct Oem {
        UINT vk;
        char16_t plain;
        char16_t shifted;
    };
    static constexpr Oem oem[] = {{VK_OEM_1, u';', u':'},     {VK_OEM_PLUS, u'=', u'+'},   {VK_OEM_COMMA, u',', u'<'},
                                  {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
                                  {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},      {VK_OEM_5, u'\\', u'|'},
                                  {VK_OEM_6, u']', u'}'},     {VK_OEM_7, u'\'', u'"'}};
    for (const auto& o : oem)
        if (o.vk == vk) return shift ? o.shifted : o.plain;
    return std::nullopt;
}

// The text of a key without dead-key handling; nullopt: no character.
std::optional<std::u16string> base_text(UINT vk, const Modifiers& m) {
    const bool altgr = m.ctrl && m.alt;
    if (altgr) {
        if (vk == 'E') return std::u16string(m.shift ? u"\u00C9" : u"\u00E9");
        if (vk == 'Q') return std::u16string(m.shift ? u"\u00C4" : u"\u00E4");
        if (vk == '5' && !m.shift) return std::u16string(u"\u20AC");
        return std::nullopt;
    }
    if (m.ctrl) {
        if (vk >= 'A' && vk <= 'Z') return std::u16string(1, static_cast<char16_t>(vk - 'A' + 1));
        if (vk == VK_OEM_4) return std::u16string(1, u'\x1B');
        if (vk == VK_OEM_5) return std::u16string(1, u'\x1C');
        if (vk == VK_OEM_6) return std::u16string(1, u'\x1D');
        if (vk == VK_BACK) return std::u16string(1, u'\x7F');
        if (vk == VK_RETURN) return std::u16string(1, u'\n');
        if (vk == VK_SPACE) return std::u16string(1, u' ');
        return std::nullopt;
    }
    switch (vk) {
        case VK_BACK:
            return std::u16string(1, u'\b');
        case VK_TAB:
            return std::u16string(1, u'\t');
        case VK_RETURN:
            return std::u16string(1, u'\r');
        case VK_ESCAPE:
            return std::u16string(1, u'\x1B');
        case VK_SPACE:
            return std::u16string(1, u' ');
        case VK_MULTIPLY:
            return std::u16string(1, u'*');
        case VK_ADD:
            return std::u16string(1, u'+');
        case VK_SUBTRACT:
            return std::u16string(1, u'-');
        case VK_DECIMAL:
            return std::u16string(1, u'.');
        case VK_DIVIDE:
            return std::u16string(1, u'/');
        default:
            break;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return std::u16string(1, static_cast<char16_t>(u'0' + vk - VK_NUMPAD0));
    if (vk >= 'A' && vk <= 'Z') {
        const bool upper = m.shift != m.caps;
        return std::u16string(1, static_cast<char16_t>(upper ? vk : vk - 'A' + 'a'));
    }
    if (auto c = shifted_symbol(vk, m.shift)) return std::u16string(1, *c);
    return std::nullopt;
}

std::optional<char16_t> with_acute(char16_t c) {
    static constexpr char16_t plain[] = u"aeiouyAEIOUY";
    static constexpr char16_t accented[] = u"\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD";
    for (int i = 0; plain[i]; ++i)
        if (plain[i] == c) return accented[i];
    return std::nullopt;
}

}  // namespace

HKL GetKeyboardLayout(DWORD thread_id) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("GetKeyboardLayout");
    if (thread_id == 0 || s->queue_of(thread_id)) return kUsLayout;
    const auto it = s->threads.find(thread_id);
    return it == s->threads.end() ? HKL{} : it->second.layout;
}

int ToUnicodeEx(UINT virtual_key, UINT, const BYTE* key_state, LPWSTR buffer, int buffer_size, UINT flags,
                HKL layout) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (s->enter("ToUnicodeEx") || layout != kUsLayout || !key_state || !buffer || buffer_size <= 0) return 0;
    const Modifiers m{down(key_state, VK_SHIFT), down(key_state, VK_CONTROL), down(key_state, VK_MENU),
                      (key_state[VK_CAPITAL] & 0x01) != 0};
    const bool keep_state = (flags & 0x4) != 0;
    const bool dead_key = virtual_key == VK_OEM_7 && !m.shift && !m.ctrl;
    std::u16string& pending = s->pending_dead_key;
    std::u16string text;
    int answer = 0;
    if (dead_key && pending.empty()) {
        if (!keep_state) pending = u"\u00B4";
        buffer[0] = u'\u00B4';
        return -1;
    }
    if (dead_key) {
        text = u"\u00B4\u00B4";
    } else {
        const auto base = base_text(virtual_key, m);
        if (!base) return 0;
        text = *base;
        if (!pending.empty()) {
            if (text == u" ") {
                text = u"'";
            } else if (auto accented = with_acute(text[0]); accented && text.size() == 1) {
                text = std::u16string(1, *accented);
            } else {
                text = u"'" + text;
            }
        }
    }
    if (!keep_state) pending.clear();
    answer = static_cast<int>(text.size());
    std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), buffer_size) * sizeof(char16_t));
    return std::min(answer, buffer_size);
}

std::int16_t GetKeyState(int virtual_key) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (s->enter("GetKeyState")) return 0;
    const auto it = s->key_states.find(virtual_key);
    return it == s->key_states.end() ? std::int16_t{0} : it->second;
}

}  // namespace pavix::win32
