#ifndef FILTERS_QUOTE_H
#define FILTERS_QUOTE_H

#include <string>
#include <string_view>

namespace filters {

// File names as the messages show them: in the form a POSIX shell reads
// back as the same name, so that a blank, a quote, a control character or
// an empty name cannot be mistaken for part of the message.
//
// A name of only letters, digits and the characters that no shell treats
// specially is shown as it is. Otherwise it is put in single quotes, a
// single quote inside written as '\''; a name whose only special
// character is a single quote goes in double quotes instead ("it's"). A
// control character, or a byte that is not part of valid UTF-8, is written
// as $'\n' or $'\351' between the quoted parts. Valid UTF-8 is printable
// text and is shown as it is: the programs set up no locale.

// For a name that starts a message ("prog: NAME: reason"): quoted only
// when it must be.
std::string quote_name(std::string_view name);

// For a name inside a sentence ("cannot replace 'NAME'"): always quoted.
std::string quote_name_always(std::string_view name);

} // namespace filters

#endif
