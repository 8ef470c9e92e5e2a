#ifndef TESTS_RANDOM_PIECES_H
#define TESTS_RANDOM_PIECES_H

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

// Cuts `in` into pieces of random sizes up to `max_piece`, as reads of a
// pipe may cut it; empty pieces included.
inline std::vector<std::string_view> random_pieces(std::string_view in, std::size_t max_piece,
                                                   std::mt19937& rng)
{
    std::vector<std::string_view> pieces;
    while (!in.empty()) {
        std::size_t n = std::uniform_int_distribution<std::size_t>(0, max_piece)(rng);
        n = std::min(n, in.size());
        pieces.push_back(in.substr(0, n));
        in.remove_prefix(n);
    }
    return pieces;
}

#endif
