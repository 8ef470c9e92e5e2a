#include "quote.h"

#include <cstddef>
#include <cstdint>

namespace filters {
namespace {

constexpr char kSingle = '\'';
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
// The C1 control characters, U+0080 to U+009F, are not printable.
constexpr std::uint32_t kFirstPrintableAboveAscii = 0xa0;

// The length of the valid UTF-8 sequence of a printable character that
// starts at s[i] (a byte of 0x80 or more), or 0 when there is none: the
// byte is then shown as an octal escape. Overlong forms, surrogates, code
// points beyond U+10FFFF, the C1 controls and the noncharacters count as
// not printable.
std::size_t printable_sequence(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t len;
    std::uint32_t cp;
    std::uint32_t min;
    if (lead >= 0xc2 && lead <= 0xdf) {
        len = 2, cp = lead & 0x1fu, min = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        len = 3, cp = lead & 0x0fu, min = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        len = 4, cp = lead & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xc0u) != 0x80u)
            return 0;
        cp = cp << 6 | (byte(i + k) & 0x3fu);
    }
    const bool surrogate = cp >= 0xd800 && cp <= 0xdfff;
    const bool noncharacter = (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffeu) == 0xfffeu;
    if (cp < min || cp > 0x10ffff || surrogate || noncharacter || cp < kFirstPrintableAboveAscii)
        return 0;
    return len;
}

bool is_control(unsigned char c) { return c < kFirstPrintable || c == kDelete; }

// Characters that a shell reads specially wherever they stand.
bool is_special(char c)
{
    switch (c) {
    case ' ': case '!': case '"': case '$': case '&': case '\'': case '(': case ')':
    case '*': case ':': case ';': case '<': case '=': case '>': case '?': case '[':
    case '\\': case '^': case '`': case '|':
        return true;
    default:
        return false;
    }
}

// A character that needs quoting at `i` of `name`: a special one, a '#' or
// '~' that starts the name, or a brace that is the whole name.
bool needs_quotes(std::string_view name, std::size_t i)
{
    const char c = name[i];
    if (is_special(c))
        return true;
    if (c == '#' || c == '~')
        return i == 0;
    if (c == '{' || c == '}')
        return name.size() == 1;
    return false;
}

// A character that means the same between double quotes as it does bare,
// with nothing to escape: what a name in double quotes may hold.
bool fits_double_quotes(std::string_view name, std::size_t i)
{
    const char c = name[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '%': case '+': case ',': case '-': case '.': case '/': case ':': case '@':
    case ']': case '_': case ' ': case '\'':
        return true;
    case '#': case '~':
        return i == 0;
    default:
        return false;
    }
}

// $'...' escapes: the letters C uses, else three octal digits.
void append_escape(std::string& out, unsigned char c)
{
    switch (c) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default:
        out += '\\';
        out += static_cast<char>('0' + (c >> 6));
        out += static_cast<char>('0' + ((c >> 3) & 7));
        out += static_cast<char>('0' + (c & 7));
    }
}

// The length of the character at `i`, and whether it is printable.
std::size_t character_at(std::string_view name, std::size_t i, bool& printable)
{
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
        printable = !is_control(c);
        return 1;
    }
    const std::size_t len = printable_sequence(name, i);
    printable = len != 0;
    return printable ? len : 1;
}

std::string quote(std::string_view name, bool always)
{
    bool quote = always || name.empty();
    bool single = false;     // holds a single quote
    bool double_ok = true;   // fits between double quotes as it is
    for (std::size_t i = 0; i < name.size();) {
        bool printable;
        const std::size_t len = character_at(name, i, printable);
        if (!printable) {
            quote = true;
            double_ok = false;
        } else if (len == 1) {
            quote = quote || needs_quotes(name, i);
            single = single || name[i] == kSingle;
            double_ok = double_ok && fits_double_quotes(name, i);
        }
        i += len;
    }
    if (!quote)
        return std::string(name);
    if (single && double_ok)
        return '"' + std::string(name) + '"';

    std::string out(1, kSingle);
    bool escaping = false; // inside a $'...' part
    for (std::size_t i = 0; i < name.size();) {
        bool printable;
        const std::size_t len = character_at(name, i, printable);
        if (!printable) {
            if (!escaping)
                out += "'$'";
            escaping = true;
            append_escape(out, static_cast<unsigned char>(name[i]));
        } else {
            // A single quote closes the $'...' part as it closes a quoted
            // one; anything else needs a quoted part reopened first.
            if (escaping && name[i] != kSingle)
                out += "''";
            escaping = false;
            if (name[i] == kSingle)
                out += "'\\''";
            else
                out.append(name.substr(i, len));
        }
        i += len;
    }
    out += kSingle;
    return out;
}

} // namespace

std::string quote_name(std::string_view name) { return quote(name, false); }

std::string quote_name_always(std::string_view name) { return quote(name, true); }

} // namespace filters
