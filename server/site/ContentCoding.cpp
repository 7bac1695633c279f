/*
 * Reads an Accept-Encoding header into weights and picks the stored form of a file to send.
 * chooseContentCoding cuts the header at its commas and hands each piece to readEntry, which
 * leaves the weights alone when the name check or weightOf turns the piece down. Weights are whole
 * thousandths, so they compare exactly. What the header does not list is settled only after the
 * last entry, since "*" may come before or after the codings named.
 */
#include "server/site/ContentCoding.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "server/http/HeaderText.h"

namespace ranking {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A weight as HTTP writes it: "0", "1", "0.5", "0.125", "1.000"; in thousandths.
std::optional<int> weightOf(std::string_view text) {
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
    int whole = text[0] - '0';
    text.remove_prefix(1);
    if (text.empty()) return whole * 1000;
    // Four characters are the dot and three digits, the most a weight may have.
    if (text[0] != '.' || text.size() > 4) return std::nullopt;
    int fraction = 0;
    int digits = 0;
    for (char c : text.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        fraction = fraction * 10 + (c - '0');
        ++digits;
    }
    // Missing digits count as zeros: "0.5" reads 5 from one digit and is scaled to 500, while
    // "0.125" stays 125.
    for (; digits < 3; ++digits) fraction *= 10;
    // "1.000" passes; "1.001" would be above the highest weight.
    if (whole == 1 && fraction != 0) return std::nullopt;
    return whole * 1000 + fraction;
}

// An empty field means not listed, which differs from 0, a refusal. When a coding is listed twice,
// the later readable entry wins.
struct Weights {
    std::optional<int> gzip, brotli, identity, any;
};

// One entry "coding" or "coding;q=W" (other parameters make it unreadable).
void readEntry(std::string_view entry, Weights& weights) {
    entry = withoutOptionalWhitespace(entry);
    if (entry.empty()) return;
    std::size_t semicolon = entry.find(';');
    std::string_view name = withoutOptionalWhitespace(entry.substr(0, semicolon));
    if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenCharacter)) return;
    int weight = 1000;
    if (semicolon != std::string_view::npos) {
        std::string_view parameter = withoutOptionalWhitespace(entry.substr(semicolon + 1));
        if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q')) return;
        parameter = withoutOptionalWhitespace(parameter.substr(1));
        if (parameter.empty() || parameter[0] != '=') return;
        std::optional<int> w = weightOf(withoutOptionalWhitespace(parameter.substr(1)));
        if (!w) return;
        weight = *w;
    }
    std::string coding = lowered(name);
    if (coding == "gzip" || coding == "x-gzip") weights.gzip = weight;
    else if (coding == "br") weights.brotli = weight;
    else if (coding == "identity") weights.identity = weight;
    else if (coding == "*") weights.any = weight;
}

}  // namespace

ContentCoding chooseContentCoding(const std::string& acceptEncoding, StoredCodings stored) {
    Weights weights;
    std::string_view rest(acceptEncoding);
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        readEntry(rest.substr(0, comma), weights);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Without "*" an unlisted coding gets 0 and is not sent; one that is not stored gets 0
    // whatever the client asked.
    int any = weights.any.value_or(0);
    int brotli = stored.brotli ? weights.brotli.value_or(any) : 0;
    int gzip = stored.gzip ? weights.gzip.value_or(any) : 0;
    // The file itself stays acceptable unless it is refused outright.
    int identity = weights.identity.value_or(weights.any && *weights.any == 0 ? 0 : 1);
    // An unlisted identity weighs just 1, so a stored coding accepted at all reaches or beats it:
    // "gzip, br;q=0.8" with both stored gives gzip 1000, brotli 800 and identity 1, and gzip is
    // sent. With "br;q=0.5, identity" the file itself wins, 1000 to 500.
    if (brotli > 0 && brotli >= gzip && brotli >= identity) return ContentCoding::Brotli;
    if (gzip > 0 && gzip >= identity) return ContentCoding::Gzip;
    return ContentCoding::Identity;
}

const char* contentCodingName(ContentCoding coding) {
    switch (coding) {
        case ContentCoding::Gzip: return "gzip";
        case ContentCoding::Brotli: return "br";
        case ContentCoding::Identity: break;
    }
    return "";
}

}  // namespace ranking
