// The request body between the game and the ranking server. Two properties:
//  - whatever name the game sends, the server's form decoder reads back exactly that
//    name and score, and no other field (a name can never add or change a field);
//  - any body at all is either refused or decoded into fields that, written again the
//    way the game writes values, decode to the very same fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "ranking/ReplyParsing.h"
#include "server/FormBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // First use: the bytes after the first four are a name, the first four a score.
    if (size >= 4) {
        std::int32_t score = 0;
        std::memcpy(&score, data, sizeof score);
        const std::string name(bytes.substr(4));
        const std::string body = rankreply::rankingRequestBody(name, score);
        const auto fields = ranking::parseFormBody(body);
        FUZZ_CHECK(fields.has_value());
        FUZZ_CHECK(fields->size() == 2);
        FUZZ_CHECK(fields->count("UserName") == 1 && fields->at("UserName") == name);
        FUZZ_CHECK(fields->count("UserScore") == 1 && fields->at("UserScore") == std::to_string(score));
    }

    // Second use: the bytes as a body from anyone.
    if (const auto fields = ranking::parseFormBody(bytes)) {
        std::string again;
        for (const auto& [key, value] : *fields) {
            if (!again.empty()) again += '&';
            again += rankreply::encodeFormValue(key) + "=" + rankreply::encodeFormValue(value);
        }
        const auto reread = ranking::parseFormBody(again);
        FUZZ_CHECK(reread.has_value());
        FUZZ_CHECK(*reread == *fields);
    }
    return 0;
}
