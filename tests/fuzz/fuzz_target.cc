// libFuzzer entry point: FUZZ_CHECK names the check this target runs.
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzzcheck::FUZZ_CHECK(data, size))
        __builtin_trap();
    return 0;
}
