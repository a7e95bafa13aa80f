#include "support/failing_calls/failing_calls.h"

#include <fstream>
#include <ranges>
#include <vector>

#include <dlfcn.h>

namespace ZARN::Testing {
namespace {

/// The library's own function `name`, if it is loaded.
template <typename Function>
Function* Find(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

/// What the library's function `name`, which returns a string or null, returns; an empty string
/// for null, or without the library.
std::string TextOf(const char* name) {
    auto* function = Find<const char*()>(name);
    const char* text = function ? function() : nullptr;
    return text ? text : "";
}

/// The paths of the sanitizers' runtimes mapped into this process, the address sanitizer's or the
/// thread sanitizer's first: each insists on coming first of all.
std::vector<std::string> SanitizerRuntimes() {
    std::vector<std::string> runtimes;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        const bool isRuntime = file.find("/libasan.") != std::string::npos ||
                               file.find("/libtsan.") != std::string::npos ||
                               file.find("/libubsan.") != std::string::npos;
        if (!isRuntime || std::ranges::find(runtimes, file) != runtimes.end()) continue;
        const bool comesFirst = file.find("/libubsan.") == std::string::npos;
        runtimes.insert(comesFirst ? runtimes.begin() : runtimes.end(), file);
    }
    return runtimes;
}

}  // namespace

std::string PreloadOf(const std::string& library) {
    std::string preload = "LD_PRELOAD=";
    for (const std::string& runtime : SanitizerRuntimes()) preload += runtime + ":";
    return preload + library;
}

std::string FailingCallsPreload() {
    return PreloadOf(ZARN_FAILING_CALLS);
}

void ArmFailingCalls(const std::string& fault) {
    if (auto* arm = Find<void(const char*)>("FailingCallsArm")) arm(fault.c_str());
}

void DisarmFailingCalls() {
    if (auto* disarm = Find<void()>("FailingCallsDisarm")) disarm();
}

unsigned FailingCallsCount(const std::string& kind) {
    auto* count = Find<unsigned(const char*)>("FailingCallsCount");
    return count ? count(kind.c_str()) : 0;
}

void AwaitFailingCalls(const std::string& kind, unsigned count) {
    if (auto* await = Find<void(const char*, unsigned)>("FailingCallsAwait")) {
        await(kind.c_str(), count);
    }
}

std::vector<std::string> FailingCallsMade() {
    std::vector<std::string> calls;
    if (auto* made = Find<const char*(unsigned)>("FailingCallsMade")) {
        for (unsigned call = 1; const char* description = made(call); ++call) {
            calls.emplace_back(description);
        }
    }
    return calls;
}

std::string FailedCall() {
    return TextOf("FailingCallsFailed");
}

std::string FailedCallBy() {
    return TextOf("FailingCallsFailedBy");
}

}  // namespace ZARN::Testing
