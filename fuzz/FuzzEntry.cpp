// The libFuzzer entry of one fuzz program: the harness its build names
// (cmake/OrvelFuzzers.cmake), which the replay of the saved reproducers in
// the plain test suite calls too.

#include <cstddef>
#include <cstdint>

extern "C" int ORVEL_FUZZ_HARNESS (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return ORVEL_FUZZ_HARNESS (data, size);
}
