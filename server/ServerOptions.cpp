#include "server/ServerOptions.h"

#include <charconv>
#include <algorithm>
#include <optional>
#include <thread>

#include "server/site/SiteRouter.h"

namespace ranking {

namespace {

constexpr int kMaxThreads = 256;
constexpr int kMaxHandlerThreads = 1024;
constexpr int kMaxConnections = 1'000'000;
constexpr int kMaxTimeoutSeconds = 3600;

std::optional<int> parseWholeNumber(const std::string& text, int low, int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

bool refuse(std::string& error, const std::string& reason) {
    error = reason;
    return false;
}

// The settings that are a whole number within a range.
struct NumberOption {
    const char* name;
    int ServerOptions::*field;
    int low;
    int high;
    const char* what;  // for the refusal: "--port needs a number from 0 to 65535"
};

constexpr NumberOption kNumberOptions[] = {
    {"--port", &ServerOptions::port, 0, 65535, "a number"},
    {"--threads", &ServerOptions::threads, 1, kMaxThreads, "a number"},
    {"--handler-threads", &ServerOptions::handlerThreads, 0, kMaxHandlerThreads, "a number"},
    {"--max-connections", &ServerOptions::maxConnections, 1, kMaxConnections, "a number"},
    {"--idle-timeout", &ServerOptions::idleTimeoutSeconds, 1, kMaxTimeoutSeconds, "a number of seconds"},
    {"--request-timeout", &ServerOptions::requestTimeoutSeconds, 1, kMaxTimeoutSeconds, "a number of seconds"},
};

const NumberOption* numberOption(const std::string& name) {
    for (const NumberOption& option : kNumberOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

bool applyNumber(ServerOptions& options, const NumberOption& option, const std::string& value, std::string& error) {
    auto number = parseWholeNumber(value, option.low, option.high);
    if (!number) {
        return refuse(error, std::string(option.name) + " needs " + option.what + " from " +
                                 std::to_string(option.low) + " to " + std::to_string(option.high));
    }
    options.*option.field = *number;
    return true;
}

// Applies one "--name value" setting; false with `error` set when it is wrong.
bool applyValue(ServerOptions& options, const std::string& name, const std::string& value, std::string& error) {
    if (const NumberOption* number = numberOption(name)) return applyNumber(options, *number, value, error);
    if (name == "--address") {
        options.address = value;
    } else if (name == "--database") {
        options.database = value;
    } else if (name == "--store") {
        options.store = value;
    } else if (name == "--maintenance-message") {
        options.maintenance.message = value;
    } else if (name == "--maintenance-file") {
        options.maintenance.file = value;
    } else if (name == "--web-root") {
        if (value.empty()) return refuse(error, "--web-root needs a folder");
        options.webRoot = value;
    } else if (name == "--cors-origin") {
        if (!isCorsOrigin(value))
            return refuse(error, "--cors-origin needs one origin such as https://games.example.com (no *, no path)");
        options.corsOrigins.push_back(value);
    } else {
        return refuse(error, "unknown option " + name);
    }
    return true;
}

bool takesValue(const std::string& name) {
    if (numberOption(name)) return true;
    for (const char* option : {"--address", "--database", "--store", "--maintenance-message", "--maintenance-file",
                               "--web-root", "--cors-origin"}) {
        if (name == option) return true;
    }
    return false;
}

bool isSwitch(const std::string& name) {
    return name == "--help" || name == "-h" || name == "--maintenance" || name == "--quiet";
}

void applySwitch(ParsedOptions& parsed, const std::string& name) {
    if (name == "--maintenance") parsed.options.maintenance.enabled = true;
    else if (name == "--quiet") parsed.options.logRequests = false;
    else parsed.showHelp = true;
}

}  // namespace

int defaultThreads() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxThreads);
}

ParsedOptions parseServerOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    for (std::size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (isSwitch(name) && !value) {
            applySwitch(parsed, name);
            continue;
        }
        if (!takesValue(name)) {
            parsed.error = "unknown option " + name;
            break;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                parsed.error = name + " needs a value";
                break;
            }
            value = arguments[++i];
        }
        applyValue(parsed.options, name, *value, parsed.error);
    }
    return parsed;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program + " [options]\n"
           "The Quarvo ranking server: name check, score upload and the top-20 list.\n"
           "\n"
           "  --address ADDR             listen address (default 127.0.0.1)\n"
           "  --port N                   listen port (default 8088; 0 picks a free port)\n"
           "  --database FILE            SQLite database file (default quarvo_ranking.db)\n"
           "  --store URL                keep the ranking on Redis instead:\n"
           "                             redis://HOST:PORT[/DB] or\n"
           "                             redis-cluster://HOST:PORT,HOST:PORT,...\n"
           "                             (?replicas=N&wait-ms=M: replicas a write waits for)\n"
           "  --threads N                socket threads, 1 to 256 (default: the number of cores)\n"
           "  --handler-threads N        threads that run requests against the database,\n"
           "                             0 to 1024 (default 64; 0: on the socket threads)\n"
           "  --max-connections N        open connections at most; more are answered 503\n"
           "                             and closed (default 20000, and never more than\n"
           "                             the open-file limit allows)\n"
           "  --idle-timeout SECONDS     close a connection that sends nothing this long\n"
           "                             (default 5)\n"
           "  --request-timeout SECONDS  time for a whole request, first byte to last, and\n"
           "                             for writing its reply (default 10)\n"
           "  --maintenance              start in maintenance: name checks and uploads\n"
           "                             answer the maintenance message\n"
           "  --maintenance-message TEXT the message shown to players in maintenance\n"
           "  --maintenance-file FILE    maintenance is on while FILE exists; a non-empty\n"
           "                             FILE holds the message\n"
           "  --web-root DIR             also serve the web page in DIR (read-only, GET and\n"
           "                             HEAD, no folder listings, nothing outside DIR)\n"
           "  --cors-origin ORIGIN       let a page from ORIGIN (e.g. https://games.example.com)\n"
           "                             call the scripts; may be given more than once\n"
           "  --quiet                    no log line per request\n"
           "  --help                     this text\n"
           "\n"
           "On start the server prints \"listening on ADDR:PORT\" on standard output.\n";
}

}  // namespace ranking
