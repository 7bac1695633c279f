// Which stored form of a site file a client gets: the file itself, or its gzip or
// brotli sibling made at build time ("quarvo.wasm.gz", "quarvo.wasm.br"), by the
// client's Accept-Encoding.
//
// Each listed coding may carry a weight ("br;q=0.8"); a weight of 0 refuses it, "*"
// stands for every coding not listed, and "identity" (the file as it is) is acceptable
// unless it is refused by name or by "*;q=0". The best weight wins; on a tie brotli goes
// before gzip before the file itself (smallest first). An entry that cannot be read
// (a broken weight, a stray character) is skipped; a header that is garbage as a whole
// leaves the file itself. When nothing acceptable is stored the file itself is sent
// all the same, as HTTP allows.
#pragma once

#include <string>

namespace ranking {

enum class ContentCoding { Identity, Gzip, Brotli };

struct StoredCodings {
    bool gzip = false;
    bool brotli = false;
};

ContentCoding chooseContentCoding(const std::string& acceptEncoding, StoredCodings stored);

// "gzip", "br" or "" (identity): the Content-Encoding value and the sibling's suffix
// without its dot.
const char* contentCodingName(ContentCoding coding);

}  // namespace ranking
