// How file names are quoted in messages: a table of names and the form a
// shell reads back as the same name.
#include "quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string name;
    std::string as_needed; // at the start of a message
    std::string always;    // inside a sentence
};

const Case kCases[] = {
    {"a.txt", "a.txt", "'a.txt'"},
    {"", "''", "''"},
    {"dir/sub-1/x_2,3+4%5@6]", "dir/sub-1/x_2,3+4%5@6]", "'dir/sub-1/x_2,3+4%5@6]'"},
    {"a b", "'a b'", "'a b'"},
    {"a:b", "'a:b'", "'a:b'"},
    {"-", "-", "'-'"},
    // Each character a shell reads specially, wherever it stands.
    {"a!b", "'a!b'", "'a!b'"},
    {"a\"b", "'a\"b'", "'a\"b'"},
    {"a$b", "'a$b'", "'a$b'"},
    {"a&b", "'a&b'", "'a&b'"},
    {"a(b)", "'a(b)'", "'a(b)'"},
    {"a*b", "'a*b'", "'a*b'"},
    {"a;b", "'a;b'", "'a;b'"},
    {"a<b>", "'a<b>'", "'a<b>'"},
    {"a=b", "'a=b'", "'a=b'"},
    {"a?b", "'a?b'", "'a?b'"},
    {"a[b", "'a[b'", "'a[b'"},
    {"a\\b", "'a\\b'", "'a\\b'"},
    {"a^b", "'a^b'", "'a^b'"},
    {"a`b", "'a`b'", "'a`b'"},
    {"a|b", "'a|b'", "'a|b'"},
    // '#' and '~' only at the start, braces only alone.
    {"#a", "'#a'", "'#a'"},
    {"a#", "a#", "'a#'"},
    {"~a", "'~a'", "'~a'"},
    {"a~", "a~", "'a~'"},
    {"{", "'{'", "'{'"},
    {"}", "'}'", "'}'"},
    {"{}", "{}", "'{}'"},
    {"a{b", "a{b", "'a{b'"},
    // A single quote: double quotes where nothing else in the name would
    // mean something else there, else '\''.
    {"it's", "\"it's\"", "\"it's\""},
    {"a'b c", "\"a'b c\"", "\"a'b c\""},
    {"#a'b", "\"#a'b\"", "\"#a'b\""},
    {"a'b:", "\"a'b:\"", "\"a'b:\""},
    {"''", "\"''\"", "\"''\""},
    {"a'b$", "'a'\\''b$'", "'a'\\''b$'"},
    {"a'b#", "'a'\\''b#'", "'a'\\''b#'"},
    {"a'\"b", "'a'\\''\"b'", "'a'\\''\"b'"},
    {"it's\"", "'it'\\''s\"'", "'it'\\''s\"'"},
    // Control characters and bytes that are not UTF-8, between the quoted
    // parts; a run of them in one $'...'.
    {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
    {"a\tb", "'a'$'\\t''b'", "'a'$'\\t''b'"},
    {"\a\b\f\r\v", "''$'\\a\\b\\f\\r\\v'", "''$'\\a\\b\\f\\r\\v'"},
    {"\x1b[m", "''$'\\033''[m'", "''$'\\033''[m'"},
    {"\x7f", "''$'\\177'", "''$'\\177'"},
    {"\001\002x", "''$'\\001\\002''x'", "''$'\\001\\002''x'"},
    {"x\001\002", "'x'$'\\001\\002'", "'x'$'\\001\\002'"},
    {"\351", "''$'\\351'", "''$'\\351'"},
    {"\na'b", "''$'\\n''a'\\''b'", "''$'\\n''a'\\''b'"},
    {"\002'z", "''$'\\002'\\''z'", "''$'\\002'\\''z'"},
    {"a'b\001c", "'a'\\''b'$'\\001''c'", "'a'\\''b'$'\\001''c'"},
    {"'\n", "''\\'''$'\\n'", "''\\'''$'\\n'"},
    // Valid UTF-8 is text; a sequence cut short, an overlong form, a
    // surrogate, a code point past U+10FFFF, a noncharacter and a C1 control
    // are bytes.
    {"\303\251", "\303\251", "'\303\251'"},
    {"gr\303\274\303\237e \342\202\254", "'gr\303\274\303\237e \342\202\254'",
     "'gr\303\274\303\237e \342\202\254'"},
    {"a'b \303\251", "\"a'b \303\251\"", "\"a'b \303\251\""},
    {"\360\237\230\200", "\360\237\230\200", "'\360\237\230\200'"},
    {"\342\202", "''$'\\342\\202'", "''$'\\342\\202'"},
    {"\300\257", "''$'\\300\\257'", "''$'\\300\\257'"},
    {"\355\240\200", "''$'\\355\\240\\200'", "''$'\\355\\240\\200'"},
    {"\364\220\200\200", "''$'\\364\\220\\200\\200'", "''$'\\364\\220\\200\\200'"},
    {"\357\277\276", "''$'\\357\\277\\276'", "''$'\\357\\277\\276'"},
    {"\302\205", "''$'\\302\\205'", "''$'\\302\\205'"},
    {"\302\240", "\302\240", "'\302\240'"},
    {std::string("a\0b", 3), "'a'$'\\000''b'", "'a'$'\\000''b'"},
};

TEST(QuoteName, Table)
{
    for (const Case& c : kCases) {
        EXPECT_EQ(filters::quote_name(c.name), c.as_needed) << "name: " << c.name;
        EXPECT_EQ(filters::quote_name_always(c.name), c.always) << "name: " << c.name;
    }
}

} // namespace
