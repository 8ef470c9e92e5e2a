#ifndef TESTS_EVERY_STRING_H
#define TESTS_EVERY_STRING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Every string of up to `max_len` characters of `alphabet`, shortest
// first, the empty string included: for the tests that try every short
// input.
inline std::vector<std::string> every_string(std::string_view alphabet, std::size_t max_len)
{
    std::vector<std::string> all = {""};
    for (std::size_t from = 0; all.back().size() < max_len;) {
        const std::size_t to = all.size();
        for (std::size_t i = from; i < to; ++i)
            for (const char c : alphabet)
                all.push_back(all[i] + c);
        from = to;
    }
    return all;
}

#endif
