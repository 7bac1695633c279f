// The quarvo command line: any arguments (the input cut at NUL bytes) are either read
// into options that make sense, or refused with a message; a screen size is always two
// whole numbers of pixels within the limits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "app/LaunchOptions.h"

namespace {

void checkScreen(engine::Size s) {
    FUZZ_CHECK(s.width >= 1.0f && s.width <= 16384.0f && std::floor(s.width) == s.width);
    FUZZ_CHECK(s.height >= 1.0f && s.height <= 16384.0f && std::floor(s.height) == s.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    engine::Size screen{};
    if (app::parseScreenSize(text, screen)) checkScreen(screen);

    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', start)) {
        args.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    args.push_back(text.substr(start));

    app::LaunchOptions options;
    std::string error;
    if (app::parseLaunchOptions(args, options, error)) {
        checkScreen(options.screen);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    return 0;
}
