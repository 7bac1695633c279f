// The name-check and upload replies: any bytes at all from the server are cut into the
// last complete line and the text after it, each bounded and free of newlines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "ranking/ReplyParsing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const rankreply::SplitReply reply = rankreply::splitReplyLines(body);

    FUZZ_CHECK(reply.lastCompleteLine.size() <= rankreply::kMaxReplyLine);
    FUZZ_CHECK(reply.trailingText.size() <= rankreply::kMaxReplyLine);
    FUZZ_CHECK(reply.lastCompleteLine.find('\n') == std::string::npos);
    FUZZ_CHECK(reply.trailingText.find('\n') == std::string::npos);

    // The trailing text is exactly what follows the last newline, when it fits.
    const std::size_t lastNewline = body.rfind('\n');
    const std::string_view after = lastNewline == std::string_view::npos ? body : body.substr(lastNewline + 1);
    if (after.size() <= rankreply::kMaxReplyLine) FUZZ_CHECK(reply.trailingText == after);
    else FUZZ_CHECK(reply.trailingText == after.substr(0, rankreply::kMaxReplyLine));
    if (lastNewline == std::string_view::npos) FUZZ_CHECK(reply.lastCompleteLine.empty());
    return 0;
}
