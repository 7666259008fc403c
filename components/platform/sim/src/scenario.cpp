// Reading scenario files and registry fixtures.

#include "pavix/platform/sim/scenario.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "host_shell.h"
#include "pavix/base/utf.h"
#include "pavix/json/parse.h"
#include "pavix/json/read.h"
#include "pavix/json/write.h"

namespace pavix::win32::sim {

namespace {

using json::Value;

// A place in the document, for messages: "windows[2].bounds".
class Where {
public:
    explicit Where(std::string path) : path_(std::move(path)) {}
    Where member(std::string_view key) const {
        return Where(path_.empty() ? std::string(key) : path_ + "." + std::string(key));
    }
    Where element(std::size_t i) const { return Where(path_ + "[" + std::to_string(i) + "]"); }
    std::unexpected<std::string> wrong(std::string_view what) const {
        return std::unexpected((path_.empty() ? std::string("the document") : path_) + ": " + std::string(what));
    }

private:
    std::string path_;
};

template <class T>
using Got = std::expected<T, std::string>;

#define SIM_TRY(...)                                                                      \
    ({                                                                                    \
        auto sim_try_result_ = (__VA_ARGS__);                                             \
        if (!sim_try_result_) return std::unexpected(std::move(sim_try_result_).error()); \
        std::move(*sim_try_result_);                                                      \
    })

Got<const json::Object*> object_at(const Value& v, const Where& at) {
    if (const auto* o = v.as_object()) return o;
    return at.wrong("expected an object, found " + json::describe(v));
}

Got<const json::Array*> array_at(const Value& v, const Where& at) {
    if (const auto* a = v.as_array()) return a;
    return at.wrong("expected an array, found " + json::describe(v));
}

Got<std::string> string_at(const Value& v, const Where& at) {
    if (const auto* s = v.as_string()) return *s;
    return at.wrong("expected a string, found " + json::describe(v));
}

Got<std::int64_t> integer_at(const Value& v, const Where& at, std::int64_t low, std::int64_t high) {
    const auto i = v.as_i64();
    if (!i || *i < low || *i > high)
        return at.wrong("expected an integer from " + std::to_string(low) + " to " + std::to_string(high) + ", found " +
                        json::describe(v));
    return *i;
}

Got<bool> bool_at(const Value& v, const Where& at) {
    if (const auto b = v.as_bool()) return *b;
    return at.wrong("expected true or false, found " + json::describe(v));
}

// Optional members read with a default.
template <class T, class F>
Got<T> optional_member(const json::Object& o, std::string_view key, const Where& at, T fallback, F read) {
    const Value* v = o.find(key);
    if (!v) return fallback;
    return read(*v, at.member(key));
}

Got<std::int32_t> coordinate(const Value& v, const Where& at) {
    return static_cast<std::int32_t>(SIM_TRY(integer_at(v, at, INT32_MIN, INT32_MAX)));
}

Got<RECT> rect_at(const Value& v, const Where& at) {
    const json::Array* a = SIM_TRY(array_at(v, at));
    if (a->size() != 4) return at.wrong("expected [left, top, right, bottom]");
    RECT r;
    r.left = SIM_TRY(coordinate((*a)[0], at.element(0)));
    r.top = SIM_TRY(coordinate((*a)[1], at.element(1)));
    r.right = SIM_TRY(coordinate((*a)[2], at.element(2)));
    r.bottom = SIM_TRY(coordinate((*a)[3], at.element(3)));
    return r;
}

Got<POINT> point_at(const Value& v, const Where& at) {
    const json::Array* a = SIM_TRY(array_at(v, at));
    if (a->size() != 2) return at.wrong("expected [x, y]");
    return POINT{SIM_TRY(coordinate((*a)[0], at.element(0))), SIM_TRY(coordinate((*a)[1], at.element(1)))};
}

// "#RRGGBB", as a window's colour (RGBA, little-endian).
Got<std::uint32_t> colour_at(const Value& v, const Where& at) {
    const std::string text = SIM_TRY(string_at(v, at));
    std::uint32_t rgb = 0;
    const bool hex = text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                     });
    if (!hex) return at.wrong("expected a colour \"#RRGGBB\", found " + json::describe(v));
    rgb = static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16));
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16);
}

Got<std::vector<BYTE>> hex_bytes(std::string_view text, const Where& at) {
    if (text.size() % 2 != 0) return at.wrong("expected an even number of hexadecimal digits");
    std::vector<BYTE> bytes;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return at.wrong("expected hexadecimal digits");
        bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return bytes;
}

Got<std::vector<std::string>> strings_at(const Value& v, const Where& at) {
    const json::Array* a = SIM_TRY(array_at(v, at));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < a->size(); ++i) out.push_back(SIM_TRY(string_at((*a)[i], at.element(i))));
    return out;
}

Got<DWORD> registry_type_number(std::string_view name, const Where& at) {
    static constexpr std::pair<std::string_view, DWORD> kTypes[] = {
        {"REG_NONE", REG_NONE},
        {"REG_SZ", REG_SZ},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ},
        {"REG_BINARY", REG_BINARY},
        {"REG_DWORD", REG_DWORD},
        {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
        {"REG_LINK", REG_LINK},
        {"REG_MULTI_SZ", REG_MULTI_SZ},
        {"REG_RESOURCE_LIST", REG_RESOURCE_LIST},
        {"REG_FULL_RESOURCE_DESCRIPTOR", REG_FULL_RESOURCE_DESCRIPTOR},
        {"REG_RESOURCE_REQUIREMENTS_LIST", REG_RESOURCE_REQUIREMENTS_LIST},
        {"REG_QWORD", REG_QWORD},
    };
    for (const auto& [known, number] : kTypes)
        if (known == name) return number;
    return at.wrong("unknown registry type \"" + std::string(name) + "\"");
}

Got<RegistryValue> registry_value_at(const Value& v, const Where& at) {
    if (const auto* s = v.as_string()) return RegistryValue::sz(*s);
    if (v.is_number()) return RegistryValue::dword(static_cast<DWORD>(SIM_TRY(integer_at(v, at, 0, UINT32_MAX))));
    if (v.is_array()) return RegistryValue::multi_sz(SIM_TRY(strings_at(v, at)));
    const json::Object* o = SIM_TRY(object_at(v, at));
    const Value* type = o->find("type");
    const Value* value = o->find("value");
    const Value* hex = o->find("hex");
    if (!type || (!value == !hex))
        return at.wrong("expected a string, a number, a list of strings, {\"type\", \"value\"} or {\"type\", \"hex\"}");
    const std::string name = SIM_TRY(string_at(*type, at.member("type")));
    if (hex) {
        // Raw data of any type, however malformed: for readers that must cope.
        const DWORD number = SIM_TRY(registry_type_number(name, at.member("type")));
        return RegistryValue{number, SIM_TRY(hex_bytes(SIM_TRY(string_at(*hex, at.member("hex"))), at.member("hex")))};
    }
    const Where value_at = at.member("value");
    if (name == "REG_SZ" || name == "REG_EXPAND_SZ")
        return RegistryValue::sz(SIM_TRY(string_at(*value, value_at)), name == "REG_SZ" ? REG_SZ : REG_EXPAND_SZ);
    if (name == "REG_DWORD")
        return RegistryValue::dword(static_cast<DWORD>(SIM_TRY(integer_at(*value, value_at, 0, UINT32_MAX))));
    if (name == "REG_DWORD_BIG_ENDIAN")
        return RegistryValue::dword_big_endian(
            static_cast<DWORD>(SIM_TRY(integer_at(*value, value_at, 0, UINT32_MAX))));
    if (name == "REG_QWORD") {
        const auto u = value->as_u64();
        if (!u) return value_at.wrong("expected an unsigned integer, found " + json::describe(*value));
        return RegistryValue::qword(*u);
    }
    if (name == "REG_MULTI_SZ") return RegistryValue::multi_sz(SIM_TRY(strings_at(*value, value_at)));
    if (name == "REG_BINARY")
        return RegistryValue::binary(SIM_TRY(hex_bytes(SIM_TRY(string_at(*value, value_at)), value_at)));
    return at.member("type").wrong("unknown registry type \"" + name + "\"");
}

Got<std::vector<RegistryEntry>> registry_entries(const Value& doc, const Where& at) {
    const json::Object* keys = SIM_TRY(object_at(doc, at));
    std::vector<RegistryEntry> entries;
    for (const auto& [path, values] : *keys) {
        const Where key_at = at.member(path);
        const auto slash = path.find('\\');
        const std::string root_name = path.substr(0, slash);
        HKEY root;
        if (root_name == "HKEY_LOCAL_MACHINE" || root_name == "HKLM") {
            root = HKEY_LOCAL_MACHINE;
        } else if (root_name == "HKEY_CURRENT_USER" || root_name == "HKCU") {
            root = HKEY_CURRENT_USER;
        } else {
            return key_at.wrong("a key path starts with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
        }
        const std::string sub = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        for (const auto& [name, value] : *SIM_TRY(object_at(values, key_at)))
            entries.push_back({root, sub, name, SIM_TRY(registry_value_at(value, key_at.member(name)))});
    }
    return entries;
}

Got<AxisDesc> axis_at(const Value& v, const Where& at) {
    const json::Object* o = SIM_TRY(object_at(v, at));
    AxisDesc axis;
    axis.bit_size = static_cast<USHORT>(SIM_TRY(optional_member<std::int64_t>(
        *o, "bits", at, 16, [](const Value& x, const Where& w) { return integer_at(x, w, 1, 32); })));
    auto limit = [](const Value& x, const Where& w) { return integer_at(x, w, INT32_MIN, INT32_MAX); };
    axis.logical_min = static_cast<LONG>(SIM_TRY(optional_member<std::int64_t>(*o, "min", at, 0, limit)));
    axis.logical_max = static_cast<LONG>(SIM_TRY(optional_member<std::int64_t>(*o, "max", at, 32767, limit)));
    return axis;
}

Got<Button> button_at(const json::Object& o, const Where& at) {
    const std::string name = SIM_TRY(optional_member<std::string>(o, "button", at, "left", string_at));
    if (name == "left") return Button::left;
    if (name == "right") return Button::right;
    if (name == "middle") return Button::middle;
    return at.member("button").wrong("expected left, right or middle");
}

Got<USHORT> virtual_key_at(const Value& v, const Where& at) {
    if (v.is_number()) return static_cast<USHORT>(SIM_TRY(integer_at(v, at, 0, 255)));
    const std::string name = SIM_TRY(string_at(v, at));
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return static_cast<USHORT>(name[0]);
    static const std::pair<std::string_view, USHORT> names[] = {
        {"Enter", VK_RETURN},  {"Tab", VK_TAB},     {"Escape", VK_ESCAPE}, {"Space", VK_SPACE}, {"Backspace", VK_BACK},
        {"Delete", VK_DELETE}, {"Shift", VK_SHIFT}, {"Ctrl", VK_CONTROL},  {"Alt", VK_MENU},    {"AltGr", VK_RMENU},
        {"Win", VK_LWIN},      {"Left", VK_LEFT},   {"Right", VK_RIGHT},   {"Up", VK_UP},       {"Down", VK_DOWN},
        {"Home", VK_HOME},     {"End", VK_END},     {"F1", VK_F1}};
    for (const auto& [n, vk] : names)
        if (n == name) return vk;
    return at.wrong("unknown key \"" + name + "\"");
}

Got<CONTROLTYPEID> control_type_at(const Value& v, const Where& at) {
    if (v.is_number()) return static_cast<CONTROLTYPEID>(SIM_TRY(integer_at(v, at, 0, INT32_MAX)));
    const std::string name = SIM_TRY(string_at(v, at));
    if (const CONTROLTYPEID id = control_type_id(name)) return id;
    return at.wrong("unknown control type \"" + name + "\"");
}

using Refs = std::set<std::string, std::less<>>;

// An element and, after it, its children, depth first.
Got<bool> elements_at(const Value& v, const Where& at, const std::string& window, const std::string& parent, Refs& refs,
                      std::vector<Scenario::NamedElement>& out) {
    const json::Array* list = SIM_TRY(array_at(v, at));
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Where e_at = at.element(i);
        const json::Object* o = SIM_TRY(object_at((*list)[i], e_at));
        const Value* ref = o->find("ref");
        if (!ref) return e_at.member("ref").wrong("missing");
        Scenario::NamedElement e;
        e.ref = SIM_TRY(string_at(*ref, e_at.member("ref")));
        if (!refs.insert(e.ref).second) return e_at.member("ref").wrong("the ref \"" + e.ref + "\" is taken");
        e.window = window;
        e.parent = parent;
        ElementDesc& d = e.desc;
        d.control_type =
            SIM_TRY(optional_member<CONTROLTYPEID>(*o, "controlType", e_at, d.control_type, control_type_at));
        auto text = [&](std::string_view key, std::string& into) -> Got<bool> {
            into = SIM_TRY(optional_member<std::string>(*o, key, e_at, "", string_at));
            return true;
        };
        (void)SIM_TRY(text("name", d.name));
        (void)SIM_TRY(text("automationId", d.automation_id));
        (void)SIM_TRY(text("className", d.class_name));
        (void)SIM_TRY(text("frameworkId", d.framework_id));
        (void)SIM_TRY(text("localizedControlType", d.localized_control_type));
        (void)SIM_TRY(text("helpText", d.help_text));
        (void)SIM_TRY(text("ariaRole", d.aria_role));
        (void)SIM_TRY(text("ariaProperties", d.aria_properties));
        d.bounds = SIM_TRY(optional_member<RECT>(*o, "bounds", e_at, RECT{}, rect_at));
        d.is_password = SIM_TRY(optional_member<bool>(*o, "isPassword", e_at, false, bool_at));
        d.raw_only = SIM_TRY(optional_member<bool>(*o, "rawOnly", e_at, false, bool_at));
        if (const Value* value = o->find("value")) d.value = SIM_TRY(string_at(*value, e_at.member("value")));
        if (const Value* t = o->find("text")) d.text = SIM_TRY(string_at(*t, e_at.member("text")));
        if (const Value* lines = o->find("visibleText"))
            d.visible_text = SIM_TRY(strings_at(*lines, e_at.member("visibleText")));
        out.push_back(e);
        if (const Value* children = o->find("children"))
            (void)SIM_TRY(elements_at(*children, e_at.member("children"), window, e.ref, refs, out));
    }
    return true;
}

Got<Scenario::Step> step_at(const Value& v, const Where& at) {
    const json::Object* o = SIM_TRY(object_at(v, at));
    Scenario::Step step;
    step.source.injected = SIM_TRY(optional_member<bool>(*o, "injected", at, false, bool_at));
    using Kind = Scenario::Step::Kind;
    if (const Value* wait = o->find("wait")) {
        step.kind = Kind::wait;
        step.wait = std::chrono::milliseconds(SIM_TRY(integer_at(*wait, at.member("wait"), 0, INT32_MAX)));
    } else if (const Value* p = o->find("move")) {
        step.kind = Kind::move;
        step.point = SIM_TRY(point_at(*p, at.member("move")));
    } else if (const Value* p = o->find("click")) {
        step.kind = Kind::click;
        step.point = SIM_TRY(point_at(*p, at.member("click")));
        step.button = SIM_TRY(button_at(*o, at));
    } else if (const Value* p = o->find("press")) {
        step.kind = Kind::press;
        step.point = SIM_TRY(point_at(*p, at.member("press")));
        step.button = SIM_TRY(button_at(*o, at));
    } else if (const Value* p = o->find("release")) {
        step.kind = Kind::release;
        step.point = SIM_TRY(point_at(*p, at.member("release")));
        step.button = SIM_TRY(button_at(*o, at));
    } else if (const Value* k = o->find("key")) {
        step.kind = Kind::key;
        step.vkey = SIM_TRY(virtual_key_at(*k, at.member("key")));
        if (const Value* up = o->find("up")) step.up = SIM_TRY(bool_at(*up, at.member("up")));
    } else if (const Value* t = o->find("type")) {
        step.kind = Kind::type;
        step.text = base::utf8_to_utf16(SIM_TRY(string_at(*t, at.member("type"))));
    } else if (const Value* d = o->find("touch")) {
        step.kind = Kind::touch;
        step.target = SIM_TRY(string_at(*d, at.member("touch")));
        const Where reports_at = at.member("reports");
        const Value* reports = o->find("reports");
        if (!reports) return reports_at.wrong("missing");
        const json::Array* list = SIM_TRY(array_at(*reports, reports_at));
        for (std::size_t i = 0; i < list->size(); ++i) {
            const json::Array* contacts = SIM_TRY(array_at((*list)[i], reports_at.element(i)));
            DigitizerReport report;
            for (std::size_t j = 0; j < contacts->size(); ++j) {
                const Where c_at = reports_at.element(i).element(j);
                const json::Object* c = SIM_TRY(object_at((*contacts)[j], c_at));
                auto number = [](const Value& x, const Where& w) { return integer_at(x, w, INT32_MIN, INT32_MAX); };
                ReportContact contact;
                contact.collection = static_cast<std::size_t>(SIM_TRY(optional_member<std::int64_t>(
                    *c, "collection", c_at, 0,
                    [](const Value& x, const Where& w) { return integer_at(x, w, 0, 255); })));
                contact.id = static_cast<ULONG>(SIM_TRY(optional_member<std::int64_t>(
                    *c, "id", c_at, 0, [](const Value& x, const Where& w) { return integer_at(x, w, 0, 255); })));
                contact.x = static_cast<LONG>(SIM_TRY(optional_member<std::int64_t>(*c, "x", c_at, 0, number)));
                contact.y = static_cast<LONG>(SIM_TRY(optional_member<std::int64_t>(*c, "y", c_at, 0, number)));
                contact.tip = SIM_TRY(optional_member<bool>(*c, "tip", c_at, true, bool_at));
                report.push_back(contact);
            }
            step.reports.push_back(std::move(report));
        }
    } else if (const Value* w = o->find("foreground")) {
        step.kind = Kind::foreground;
        step.target = SIM_TRY(string_at(*w, at.member("foreground")));
    } else if (const Value* e = o->find("focus")) {
        step.kind = Kind::focus;
        step.target = SIM_TRY(string_at(*e, at.member("focus")));
    } else if (const Value* e = o->find("show")) {
        step.kind = Kind::show;
        step.target = SIM_TRY(string_at(*e, at.member("show")));
        if (const Value* value = o->find("value")) step.value = SIM_TRY(string_at(*value, at.member("value")));
        if (const Value* t = o->find("text")) step.document = SIM_TRY(string_at(*t, at.member("text")));
        if (const Value* lines = o->find("visibleText"))
            step.visible_text = SIM_TRY(strings_at(*lines, at.member("visibleText")));
    } else if (const Value* r = o->find("recorder")) {
        step.kind = Kind::recorder;
        step.target = SIM_TRY(string_at(*r, at.member("recorder")));
        static constexpr std::string_view kActions[] = {"pause", "resume", "captureNow", "addShortcut", "stop"};
        if (std::ranges::find(kActions, step.target) == std::end(kActions))
            return at.member("recorder").wrong("expected pause, resume, captureNow, addShortcut or stop");
    } else if (const Value* e = o->find("uiaEvent")) {
        step.kind = Kind::uia_event;
        const std::string event = SIM_TRY(string_at(*e, at.member("uiaEvent")));
        if (event == "menuOpened")
            step.event = UIA_MenuOpenedEventId;
        else if (event == "toolTipOpened")
            step.event = UIA_ToolTipOpenedEventId;
        else
            return at.member("uiaEvent").wrong("expected menuOpened or toolTipOpened");
        const Value* element = o->find("element");
        if (!element) return at.member("element").wrong("missing");
        step.target = SIM_TRY(string_at(*element, at.member("element")));
    } else {
        return at.wrong(
            "expected one of wait, move, click, press, release, key, type, touch, foreground, focus, show, uiaEvent");
    }
    return step;
}

LRESULT hit_code(std::string_view name) {
    static const std::pair<std::string_view, LRESULT> codes[] = {
        {"transparent", HTTRANSPARENT}, {"nowhere", HTNOWHERE},    {"client", HTCLIENT}, {"caption", HTCAPTION},
        {"minimize", HTMINBUTTON},      {"maximize", HTMAXBUTTON}, {"close", HTCLOSE},   {"sysmenu", HTSYSMENU}};
    for (const auto& [n, code] : codes)
        if (n == name) return code;
    return HTERROR;
}

}  // namespace

std::expected<std::vector<RegistryEntry>, std::string> parse_registry_fixture(std::string_view json_text) {
    auto doc = json::parse_json_value(json_text);
    if (!doc) return std::unexpected("registry fixture: " + doc.error().to_string());
    auto entries = registry_entries(*doc, Where("registry"));
    if (!entries) return std::unexpected(entries.error());
    return std::move(*entries);
}

std::expected<void, std::string> load_registry_fixture(Desktop& desktop, std::string_view json_text) {
    auto entries = parse_registry_fixture(json_text);
    if (!entries) return std::unexpected(entries.error());
    for (auto& e : *entries) desktop.set_registry_value(e.root, e.key_path, e.name, std::move(e.value));
    return {};
}

std::expected<Scenario, std::string> Scenario::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("cannot read the scenario " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

std::expected<Scenario, std::string> Scenario::parse(std::string_view json_text) {
    auto parsed = json::parse_json_value(json_text);
    if (!parsed) return std::unexpected("scenario: " + parsed.error().to_string());
    const Where top("");
    const json::Object* doc = SIM_TRY(object_at(*parsed, top));
    Scenario s;
    std::set<std::string, std::less<>> names;
    auto take_name = [&](const json::Object& o, const Where& at) -> Got<std::string> {
        const Value* n = o.find("name");
        if (!n) return at.member("name").wrong("missing");
        std::string name = SIM_TRY(string_at(*n, at.member("name")));
        if (!names.insert(name).second) return at.member("name").wrong("the name \"" + name + "\" is taken");
        return name;
    };
    auto list = [&](std::string_view key) -> Got<const json::Array*> {
        static const json::Array empty;
        const Value* v = doc->find(key);
        if (!v) return &empty;
        return array_at(*v, top.member(key));
    };

    if (const Value* start = doc->find("start")) {
        (void)SIM_TRY(object_at(*start, top.member("start")));
        s.start_options_ = json::to_json_compact(*start);
    }
    if (const Value* t = doc->find("startTick"))
        s.start_tick_ = static_cast<std::uint32_t>(SIM_TRY(integer_at(*t, top.member("startTick"), 0, UINT32_MAX)));

    const json::Array* monitors = SIM_TRY(list("monitors"));
    for (std::size_t i = 0; i < monitors->size(); ++i) {
        const Where at = top.member("monitors").element(i);
        const json::Object* o = SIM_TRY(object_at((*monitors)[i], at));
        MonitorDesc m;
        m.bounds = SIM_TRY(optional_member<RECT>(*o, "bounds", at, m.bounds, rect_at));
        m.primary = SIM_TRY(optional_member<bool>(*o, "primary", at, false, bool_at));
        m.device = SIM_TRY(
            optional_member<std::string>(*o, "device", at, R"(\\.\DISPLAY)" + std::to_string(i + 1), string_at));
        m.dpi = static_cast<UINT>(SIM_TRY(optional_member<std::int64_t>(
            *o, "dpi", at, 96, [](const Value& x, const Where& w) { return integer_at(x, w, 48, 960); })));
        if (const Value* name = o->find("name")) m.friendly_name = SIM_TRY(string_at(*name, at.member("name")));
        s.monitors_.push_back(m);
    }

    const json::Array* processes = SIM_TRY(list("processes"));
    for (std::size_t i = 0; i < processes->size(); ++i) {
        const Where at = top.member("processes").element(i);
        const json::Object* o = SIM_TRY(object_at((*processes)[i], at));
        ProcessDesc p;
        std::string name = SIM_TRY(take_name(*o, at));
        p.exe_path = SIM_TRY(optional_member<std::string>(*o, "exe", at, p.exe_path, string_at));
        p.elevated = SIM_TRY(optional_member<bool>(*o, "elevated", at, false, bool_at));
        p.can_open = SIM_TRY(optional_member<bool>(*o, "canOpen", at, true, bool_at));
        p.app_user_model_id = SIM_TRY(optional_member<std::string>(*o, "appUserModelId", at, "", string_at));
        s.processes_.emplace_back(std::move(name), std::move(p));
    }

    const json::Array* windows = SIM_TRY(list("windows"));
    std::set<std::string, std::less<>> window_names;
    Refs element_refs;
    for (std::size_t i = 0; i < windows->size(); ++i) {
        const Where at = top.member("windows").element(i);
        const json::Object* o = SIM_TRY(object_at((*windows)[i], at));
        NamedWindow w;
        w.name = SIM_TRY(take_name(*o, at));
        auto reference = [&](std::string_view key, bool window) -> Got<std::string> {
            std::string ref = SIM_TRY(optional_member<std::string>(*o, key, at, "", string_at));
            if (ref.empty()) return ref;
            const bool known = window ? window_names.count(ref) != 0
                                      : std::any_of(s.processes_.begin(), s.processes_.end(),
                                                    [&](const auto& p) { return p.first == ref; });
            if (!known)
                return at.member(key).wrong("no " + std::string(window ? "window" : "process") + " \"" + ref +
                                            "\" before it");
            return ref;
        };
        w.process = SIM_TRY(reference("process", false));
        w.owner = SIM_TRY(reference("owner", true));
        w.parent = SIM_TRY(reference("parent", true));
        w.desc.class_name = SIM_TRY(optional_member<std::string>(*o, "class", at, w.desc.class_name, string_at));
        w.desc.title = SIM_TRY(optional_member<std::string>(*o, "title", at, "", string_at));
        w.desc.bounds = SIM_TRY(optional_member<RECT>(*o, "bounds", at, RECT{}, rect_at));
        const DWORD default_style = w.parent.empty() ? (WS_OVERLAPPEDWINDOW | WS_VISIBLE) : (WS_CHILD | WS_VISIBLE);
        auto dword = [](const Value& x, const Where& wh) { return integer_at(x, wh, 0, UINT32_MAX); };
        w.desc.style =
            static_cast<DWORD>(SIM_TRY(optional_member<std::int64_t>(*o, "style", at, default_style, dword)));
        w.desc.ex_style = static_cast<DWORD>(SIM_TRY(optional_member<std::int64_t>(*o, "exStyle", at, 0, dword)));
        w.desc.cloaked = SIM_TRY(optional_member<bool>(*o, "cloaked", at, false, bool_at));
        w.desc.background = SIM_TRY(optional_member<std::uint32_t>(*o, "background", at, w.desc.background, colour_at));
        w.desc.text = SIM_TRY(optional_member<std::string>(*o, "text", at, "", string_at));
        w.desc.hung = SIM_TRY(optional_member<bool>(*o, "hung", at, false, bool_at));
        if (const Value* busy = o->find("answersAfterMs"))
            w.desc.answers_after_ms = static_cast<std::uint32_t>(SIM_TRY(dword(*busy, at.member("answersAfterMs"))));
        if (const Value* hits = o->find("hitTest")) {
            const Where hits_at = at.member("hitTest");
            const json::Array* regions = SIM_TRY(array_at(*hits, hits_at));
            for (std::size_t j = 0; j < regions->size(); ++j) {
                const json::Object* r = SIM_TRY(object_at((*regions)[j], hits_at.element(j)));
                const Value* rect = r->find("rect");
                const Value* code = r->find("code");
                if (!rect || !code) return hits_at.element(j).wrong("expected {\"rect\", \"code\"}");
                const std::string code_name = SIM_TRY(string_at(*code, hits_at.element(j).member("code")));
                const LRESULT hit = hit_code(code_name);
                if (hit == HTERROR)
                    return hits_at.element(j).member("code").wrong("unknown hit-test code \"" + code_name + "\"");
                w.desc.hit_regions.push_back({SIM_TRY(rect_at(*rect, hits_at.element(j).member("rect"))), hit});
            }
        }
        if (const Value* elements = o->find("elements"))
            (void)SIM_TRY(elements_at(*elements, at.member("elements"), w.name, "", element_refs, s.elements_));
        window_names.insert(w.name);
        s.windows_.push_back(std::move(w));
    }

    const json::Array* digitizers = SIM_TRY(list("digitizers"));
    std::set<std::string, std::less<>> digitizer_names;
    for (std::size_t i = 0; i < digitizers->size(); ++i) {
        const Where at = top.member("digitizers").element(i);
        const json::Object* o = SIM_TRY(object_at((*digitizers)[i], at));
        std::string name = SIM_TRY(take_name(*o, at));
        DigitizerDesc d;
        const std::string kind = SIM_TRY(optional_member<std::string>(*o, "kind", at, "touch", string_at));
        if (kind != "touch" && kind != "pen") return at.member("kind").wrong("expected touch or pen");
        d.usage = kind == "pen" ? 0x02 : 0x04;
        d.display = SIM_TRY(optional_member<RECT>(*o, "display", at, d.display, rect_at));
        ContactCollectionDesc c;
        c.x = SIM_TRY(optional_member<AxisDesc>(*o, "x", at, c.x, axis_at));
        c.y = SIM_TRY(optional_member<AxisDesc>(*o, "y", at, c.y, axis_at));
        c.contact_id = SIM_TRY(optional_member<bool>(*o, "contactId", at, true, bool_at));
        d.collections = {c};
        digitizer_names.insert(name);
        s.digitizers_.emplace_back(std::move(name), std::move(d));
    }

    if (const Value* uia = doc->find("uia")) {
        const Where uia_at = top.member("uia");
        const json::Object* o = SIM_TRY(object_at(*uia, uia_at));
        if (const Value* hung = o->find("hungProcesses")) {
            s.hung_processes_ = SIM_TRY(strings_at(*hung, uia_at.member("hungProcesses")));
            for (std::size_t i = 0; i < s.hung_processes_.size(); ++i)
                if (std::none_of(s.processes_.begin(), s.processes_.end(),
                                 [&](const auto& p) { return p.first == s.hung_processes_[i]; }))
                    return uia_at.member("hungProcesses")
                        .element(i)
                        .wrong("no process \"" + s.hung_processes_[i] + "\"");
        }
    }

    if (const Value* registry = doc->find("registry"))
        s.registry_ = SIM_TRY(registry_entries(*registry, top.member("registry")));

    const json::Array* input = SIM_TRY(list("input"));
    for (std::size_t i = 0; i < input->size(); ++i) {
        const Where at = top.member("input").element(i);
        Step step = SIM_TRY(step_at((*input)[i], at));
        if (step.kind == Step::Kind::touch && !digitizer_names.count(step.target))
            return at.member("touch").wrong("no digitizer \"" + step.target + "\"");
        if (step.kind == Step::Kind::foreground && !window_names.count(step.target))
            return at.member("foreground").wrong("no window \"" + step.target + "\"");
        if (step.kind == Step::Kind::focus && !element_refs.count(step.target))
            return at.member("focus").wrong("no element \"" + step.target + "\"");
        if (step.kind == Step::Kind::show && !element_refs.count(step.target))
            return at.member("show").wrong("no element \"" + step.target + "\"");
        if (step.kind == Step::Kind::uia_event && !element_refs.count(step.target))
            return at.member("element").wrong("no element \"" + step.target + "\"");
        s.steps_.push_back(std::move(step));
    }
    return s;
}

Desktop::Options host_desktop_options() { return detail::host_options(); }

Desktop::Options Scenario::options(Desktop::Options base) const {
    if (start_tick_) base.start_tick = *start_tick_;
    if (!monitors_.empty()) base.default_monitor = false;
    return base;
}

void Scenario::build(Desktop& desktop) {
    for (const auto& m : monitors_) desktop.add_monitor(m);
    for (const auto& [name, desc] : processes_) built_processes_[name] = desktop.add_process(desc);
    for (const auto& w : windows_) {
        WindowDesc desc = w.desc;
        if (!w.process.empty()) desc.pid = built_processes_.at(w.process);
        if (!w.owner.empty()) desc.owner = built_windows_.at(w.owner);
        if (!w.parent.empty()) desc.parent = built_windows_.at(w.parent);
        built_windows_[w.name] = desktop.open_window(std::move(desc));
    }
    for (const auto& e : elements_) {
        const ElementId parent =
            e.parent.empty() ? desktop.window_element(built_windows_.at(e.window)) : built_elements_.at(e.parent);
        built_elements_[e.ref] = desktop.add_element(parent, e.desc);
    }
    for (const auto& name : hung_processes_) desktop.set_uia_hung(built_processes_.at(name), true);
    for (const auto& [name, desc] : digitizers_) built_digitizers_[name] = desktop.add_digitizer(desc);
    for (const auto& e : registry_) desktop.set_registry_value(e.root, e.key_path, e.name, e.value);
}

void Scenario::play(Desktop& desktop, const std::function<void()>& after_step,
                    const std::function<void(std::string_view)>& recorder_step) const {
    for (const Step& step : steps_) {
        switch (step.kind) {
            case Step::Kind::wait:
                desktop.advance(step.wait);
                break;
            case Step::Kind::move:
                desktop.move_mouse(step.point, step.source);
                break;
            case Step::Kind::press:
                desktop.press(step.button, step.point, step.source);
                break;
            case Step::Kind::release:
                desktop.release(step.button, step.point, step.source);
                break;
            case Step::Kind::click:
                desktop.click(step.point, step.button, step.source);
                break;
            case Step::Kind::key:
                if (!step.up || !*step.up) desktop.key(step.vkey, false, 0, false, step.source);
                if (!step.up || *step.up) desktop.key(step.vkey, true, 0, false, step.source);
                break;
            case Step::Kind::type:
                for (char16_t c : step.text) desktop.type_packet(c);
                break;
            case Step::Kind::touch:
                desktop.touch(built_digitizers_.at(step.target), step.reports);
                break;
            case Step::Kind::foreground:
                desktop.set_foreground(built_windows_.at(step.target));
                break;
            case Step::Kind::focus:
                desktop.focus_element(built_elements_.at(step.target));
                break;
            case Step::Kind::show:
                desktop.update_element(built_elements_.at(step.target), [&](ElementDesc& d) {
                    if (step.value) d.value = step.value;
                    if (step.document) d.text = step.document;
                    if (step.visible_text) d.visible_text = *step.visible_text;
                });
                break;
            case Step::Kind::uia_event:
                desktop.raise_uia_event(step.event, built_elements_.at(step.target));
                break;
            case Step::Kind::recorder:
                if (recorder_step) recorder_step(step.target);
                break;
        }
        if (after_step) after_step();
    }
}

HWND Scenario::window(std::string_view name) const {
    const auto it = built_windows_.find(name);
    return it == built_windows_.end() ? HWND{} : it->second;
}

DWORD Scenario::process(std::string_view name) const {
    const auto it = built_processes_.find(name);
    return it == built_processes_.end() ? 0 : it->second;
}

ElementId Scenario::element(std::string_view ref) const {
    const auto it = built_elements_.find(ref);
    return it == built_elements_.end() ? ElementId{} : it->second;
}

HANDLE Scenario::digitizer(std::string_view name) const {
    const auto it = built_digitizers_.find(name);
    return it == built_digitizers_.end() ? HANDLE{} : it->second;
}

}  // namespace pavix::win32::sim
