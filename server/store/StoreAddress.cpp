/*
 * Turns the text of a store address into a RedisAddress or an error message. parseRedisAddress
 * cuts the text from the outside in: the scheme, the settings after '?', the database after '/',
 * and what is left is the list of nodes. The helpers report trouble with an empty optional or
 * false, and the first trouble ends the parse. The address may be partly filled by then, so
 * `error` has to be looked at before the address is used.
 */
#include "server/store/StoreAddress.h"

#include <charconv>
#include <optional>

namespace ranking {

namespace {

constexpr const char* kRedisScheme = "redis://";
constexpr const char* kClusterScheme = "redis-cluster://";
constexpr int kMaxWaitMs = 60'000;
constexpr int kMaxReplicas = 16;
constexpr int kMaxDatabase = 1'000'000;

// from_chars skips no spaces and takes no plus sign, and it stops at the first foreign character:
// "12x" leaves `end` short of the text's end and is refused. A number too large for an int comes
// back as an error.
std::optional<int> wholeNumber(const std::string& text, int low, int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece. A
// doubled or trailing comma thus reaches parseNode, which refuses it.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// "HOST:PORT" (the port may be left out: 6379); "[::1]:PORT" for IPv6.
std::optional<RedisNodeAddress> parseNode(const std::string& text) {
    RedisNodeAddress node;
    std::string portText;
    if (startsWith(text, "[")) {
        auto close = text.find(']');
        if (close == std::string::npos) return std::nullopt;
        node.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return std::nullopt;
            portText = text.substr(close + 2);
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails: "::1" leaves
        // an empty host, and "fe80::1" leaves ":1" as the port.
        auto colon = text.find(':');
        node.host = text.substr(0, colon);
        if (colon != std::string::npos) portText = text.substr(colon + 1);
    }
    if (node.host.empty()) return std::nullopt;
    // A text ending in a colon goes through the number check with an empty port and is refused;
    // only a text with no colon after the host keeps the default port.
    if (!portText.empty() || text.back() == ':') {
        auto port = wholeNumber(portText, 1, 65535);
        if (!port) return std::nullopt;
        node.port = *port;
    }
    return node;
}

// A setting without '=' has an empty value, which the number check refuses. A setting given twice
// keeps its last value. The messages spell out the limits, so they must change along with
// kMaxReplicas and kMaxWaitMs.
bool applySetting(RedisAddress& address, const std::string& setting, std::string& error) {
    auto equals = setting.find('=');
    std::string name = setting.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : setting.substr(equals + 1);
    if (name == "replicas") {
        auto replicas = wholeNumber(value, 0, kMaxReplicas);
        if (!replicas) return error = "replicas needs a number from 0 to 16", false;
        address.replicas = *replicas;
    } else if (name == "wait-ms") {
        auto waitMs = wholeNumber(value, 1, kMaxWaitMs);
        if (!waitMs) return error = "wait-ms needs a number from 1 to 60000", false;
        address.waitMs = *waitMs;
    } else {
        return error = "unknown store setting " + name, false;
    }
    return true;
}

}  // namespace

ParsedStoreAddress parseRedisAddress(const std::string& text) {
    ParsedStoreAddress parsed;
    RedisAddress& address = parsed.address;
    std::string rest;
    if (startsWith(text, kClusterScheme)) {
        address.cluster = true;
        // Set before the settings are read, so that "replicas=0" can still override it.
        address.replicas = 1;
        rest = text.substr(std::string(kClusterScheme).size());
    } else if (startsWith(text, kRedisScheme)) {
        rest = text.substr(std::string(kRedisScheme).size());
    } else {
        parsed.error = "the store must be redis://HOST:PORT[/DB] or redis-cluster://HOST:PORT,...";
        return parsed;
    }

    // The settings come off before the slash is looked for, so a '/' inside a setting is not taken
    // for the start of a database number.
    auto question = rest.find('?');
    std::string settings = question == std::string::npos ? "" : rest.substr(question + 1);
    rest = rest.substr(0, question);
    auto slash = rest.find('/');
    std::string nodesText = rest.substr(0, slash);
    if (slash != std::string::npos) {
        auto database = wholeNumber(rest.substr(slash + 1), 0, kMaxDatabase);
        if (address.cluster || !database) {
            parsed.error = address.cluster ? "a Redis Cluster has no database number"
                                           : "the database after / must be a number";
            return parsed;
        }
        address.database = *database;
    }
    // An address with no nodes still yields one empty piece and fails here, so a successful parse
    // has at least one node.
    for (const auto& nodeText : split(nodesText, ',')) {
        auto node = parseNode(nodeText);
        if (!node) {
            parsed.error = "not a HOST:PORT: \"" + nodeText + "\"";
            return parsed;
        }
        address.nodes.push_back(*node);
    }
    if (!address.cluster && address.nodes.size() != 1) {
        parsed.error = "redis:// takes one HOST:PORT; use redis-cluster:// for several nodes";
        return parsed;
    }
    // Splitting an empty text would give one empty setting, refused as unknown; this test lets an
    // address end in a bare '?'.
    if (!settings.empty()) {
        for (const auto& setting : split(settings, '&')) {
            if (!applySetting(address, setting, parsed.error)) return parsed;
        }
    }
    return parsed;
}

}  // namespace ranking
