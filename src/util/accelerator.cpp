/*
 * Turns the text of a shortcut into a GTK accelerator, and such an accelerator into a portal
 * trigger. Parsing splits the text at "+", looks every token but the last up as a modifier and the
 * last as a key, and stops at the first token it doesn't know, with an error that quotes it. The
 * tables hold lower-case spellings, so tokens are lowered before they are looked up.
 */
#include "util/accelerator.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace util {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values that bytes
// of non-ASCII text take where char is signed.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Accepted spellings and the modifier each stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kModifiers{{
    {"ctrl", "<Control>"},
    {"control", "<Control>"},
    {"cmdorctrl", "<Control>"},
    {"commandorcontrol", "<Control>"},
    {"shift", "<Shift>"},
    {"alt", "<Alt>"},
    {"option", "<Alt>"},
    {"super", "<Super>"},
    {"meta", "<Super>"},
    {"cmd", "<Super>"},
    {"command", "<Super>"},
}};

// Named keys and their X key symbol names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 31> kNamedKeys{{
    {"space", "space"},
    {"tab", "Tab"},
    {"enter", "Return"},
    {"return", "Return"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"equal", "equal"},
    {"comma", "comma"},
    {"period", "period"},
    {"slash", "slash"},
    {"backslash", "backslash"},
    {"semicolon", "semicolon"},
    {"printscreen", "Print"},
    {"backquote", "grave"},
}};

// An empty result means "not found", which works because no table maps a name to empty text. The
// view returned points into the table, not into `key`, so callers may pass a temporary as the key.
template <class Table>
std::string_view look_up(const Table& table, std::string_view key) {
    for (const auto& [name, value] : table)
        if (name == key) return value;
    return {};
}

// Returns "" for an unknown key. Single letters and digits come back lower-cased ("K" gives "k"),
// so a lone "f" is the letter and never reaches the function-key branch.
std::string key_name(std::string_view token) {
    const std::string key = lower(token);
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return key;
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int number = 0;
        for (char c : key.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return {};
            number = number * 10 + (c - '0');
        }
        // "f12" accumulates 1, then 12, and gives "F12". "f0" and "f25" are out of range, and the
        // test for a leading zero turns away "f05".
        if (number >= 1 && number <= 24 && key[1] != '0') return std::string("F").append(std::to_string(number));
        return {};
    }
    return std::string(look_up(kNamedKeys, key));
}

}  // namespace

std::expected<std::string, std::string> parse_accelerator(std::string_view text) {
    std::vector<std::string_view> tokens;
    // Pushes a token before it looks for the end, so even empty text yields one token and
    // tokens.back() below is valid.
    for (std::size_t start = 0;;) {
        const std::size_t plus = text.find('+', start);
        tokens.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    std::string modifiers;
    // The last token is the key, so "K" alone skips this loop. The empty token in "Ctrl++K" fails
    // here as an unknown modifier.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string_view modifier = look_up(kModifiers, lower(tokens[i]));
        if (modifier.empty())
            return std::unexpected("unknown modifier \"" + std::string(tokens[i]) + "\" in shortcut \"" +
                                   std::string(text) + "\"");
        // Different spellings of one modifier count once: "Ctrl+Control+K" gives "<Control>k".
        // Modifiers keep the order in which they first appear.
        if (modifiers.find(modifier) == std::string::npos) modifiers += modifier;
    }
    const std::string key = key_name(tokens.back());
    if (key.empty())
        return std::unexpected("unknown key \"" + std::string(tokens.back()) + "\" in shortcut \"" + std::string(text) +
                               "\"");
    return modifiers + key;
}

std::string portal_trigger(std::string_view gtk_accelerator) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPortalModifiers{{
        {"<Control>", "CTRL"},
        {"<Alt>", "ALT"},
        {"<Shift>", "SHIFT"},
        {"<Super>", "LOGO"},
    }};
    std::string trigger;
    std::string_view rest = gtk_accelerator;
    // "<Control><Shift>k" loses one bracketed modifier per turn, adding "CTRL+" and then "SHIFT+".
    // What is left, "k", is the key and is appended unchanged.
    while (rest.starts_with('<')) {
        const std::size_t end = rest.find('>');
        if (end == std::string_view::npos) break;
        const std::string_view modifier = look_up(kPortalModifiers, rest.substr(0, end + 1));
        if (!modifier.empty()) trigger.append(modifier).append("+");
        rest.remove_prefix(end + 1);
    }
    return trigger.append(rest);
}

}  // namespace util
