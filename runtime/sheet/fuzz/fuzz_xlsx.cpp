// libFuzzer target: the .xlsx reader on any input that starts like a .xlsx file.
#include "fuzz_walk.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char magic[] = "PK\x03\x04";
    const std::size_t n = sizeof magic - 1;
    if (size < n || std::memcmp(data, magic, n) != 0) return 0;
    walkWorkbook(data, size);
    return 0;
}
