#include "harness/fuzzer.h"

#include <cstdlib>
#include <filesystem>

#include <sys/mman.h>

#include "support/scratch_directory.h"

std::string ZARN::Fuzz::AsFile(std::span<const uint8_t> bytes) {
    static const std::string path = "/proc/self/fd/" + std::to_string(memfd_create("input", 0));
    Testing::WriteFile(path, bytes);
    return path;
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    static const ZARN::Testing::Sandbox sandbox;
    if (const char* corpus = std::getenv("ZARN_SEED_DIRECTORY")) {
        int number = 0;
        for (const auto& seed : ZARN::Fuzz::Seeds()) {
            ZARN::Testing::WriteFile(
                std::filesystem::path(corpus) / ("seed-" + std::to_string(number++)), seed);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZARN::Fuzz::Run({data, size});
    return 0;
}
