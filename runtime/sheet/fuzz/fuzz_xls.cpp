// libFuzzer target: the .xls reader on any input that starts like a .xls file.
#include "fuzz_walk.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    const std::size_t n = sizeof magic - 1;
    if (size < n || std::memcmp(data, magic, n) != 0) return 0;
    walkWorkbook(data, size);
    return 0;
}
