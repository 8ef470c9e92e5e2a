// fuzz_replay: runs saved inputs through the checks of the fuzz targets.
//
// usage: fuzz_replay dir...
//
// Each dir holds one subdirectory per fuzz target, named after it, with one
// input per file. Every input goes through its target's check; a failing
// check is reported with the file and makes the exit status 1. A
// subdirectory whose target is not built here is skipped with a note.
#include "checks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Target {
    std::string_view name;
    bool (*check)(const std::uint8_t*, std::size_t);
};

constexpr Target kTargets[] = {
    {"fuzz_exprnorm_diff", fuzzcheck::exprnorm_diff},
    {"fuzz_exprnorm", fuzzcheck::exprnorm_feed},
    {"fuzz_dpfixup_diff", fuzzcheck::dpfixup_diff},
    {"fuzz_dpfixup", fuzzcheck::dpfixup_feed},
};

const Target* find_target(std::string_view name)
{
    for (const auto& t : kTargets)
        if (t.name == name)
            return &t;
    return nullptr;
}

bool read_file(const fs::path& path, std::string& data)
{
    std::ifstream f(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

// Sorted, so the output is the same on every run.
std::vector<fs::path> entries(const fs::path& dir, std::error_code& ec)
{
    std::vector<fs::path> all;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        all.push_back(it->path());
    std::sort(all.begin(), all.end());
    return all;
}

struct Tally {
    int inputs = 0;
    int failures = 0;
};

// Runs every file of `dir` through `target`'s check.
bool replay_dir(const Target& target, const fs::path& dir, Tally& tally)
{
    std::error_code ec;
    std::string data;
    for (const auto& file : entries(dir, ec)) {
        if (!fs::is_regular_file(file))
            continue;
        if (!read_file(file, data)) {
            std::fprintf(stderr, "fuzz_replay: %s: cannot read\n", file.string().c_str());
            return false;
        }
        ++tally.inputs;
        if (!target.check(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())) {
            std::fprintf(stderr, "fuzz_replay: %s: %.*s check failed\n", file.string().c_str(),
                         static_cast<int>(target.name.size()), target.name.data());
            ++tally.failures;
        }
    }
    if (ec) {
        std::fprintf(stderr, "fuzz_replay: %s: %s\n", dir.string().c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool replay_root(const fs::path& root, Tally& tally)
{
    std::error_code ec;
    const auto dirs = entries(root, ec);
    if (ec) {
        std::fprintf(stderr, "fuzz_replay: %s: %s\n", root.string().c_str(), ec.message().c_str());
        return false;
    }
    for (const auto& dir : dirs) {
        if (!fs::is_directory(dir))
            continue;
        const std::string name = dir.filename().string();
        if (const Target* t = find_target(name)) {
            if (!replay_dir(*t, dir, tally))
                return false;
        } else {
            std::fprintf(stderr, "fuzz_replay: %s: no such fuzz target\n", dir.string().c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_replay dir...\n");
        return 2;
    }
    Tally tally;
    for (int i = 1; i < argc; ++i)
        if (!replay_root(argv[i], tally))
            return 1;
    std::printf("fuzz_replay: %d inputs, %d failed\n", tally.inputs, tally.failures);
    return tally.failures ? 1 : 0;
}
