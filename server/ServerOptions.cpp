/*
 * Turns the command line into a ServerOptions and writes the help from the same declarations.
 * declareOptions() ties the options to fields of the object it is given: parseServerOptions()
 * hands it the result to fill, usageText() a fresh one whose defaults it shows. Parsing checks one
 * value at a time; rules that join two options are checked afterwards in parseServerOptions(). A
 * refused command line comes back as text in ParsedOptions::error, which a caller must look at
 * before using the options.
 */
#include "server/ServerOptions.h"

#include <CLI/CLI.hpp>
#include <sched.h>

#include <algorithm>
#include <map>
#include <thread>

#include "server/OptionShapes.h"
#include "server/OptionsHelp.h"
#include "server/http/ClientAddress.h"
#include "server/site/SiteRouter.h"

namespace ranking {

namespace {

// Caps --threads and --replay-threads and also the result of defaultThreads(), so the default of
// both options lies in the range they accept.
constexpr int kMaxThreads = 256;
constexpr int kMaxHandlerThreads = 1024;
constexpr int kMaxConnections = 1'000'000;
constexpr int kMaxTimeoutSeconds = 3600;
constexpr int kMaxTicketDays = 3650;
constexpr int kMaxPerMinute = 1'000'000;

// Tests with the same parseHostPort() that declareOperatorSide() stores with. Text that passes is
// "none" or yields an address, so a mistyped port cannot quietly become "no listener".
CLI::Validator adminAddress() {
    return acceptedWhen([](const std::string& text) { return text == "none" || parseHostPort(text).has_value(); },
                        "needs ADDR:PORT (e.g. 127.0.0.1:8089) or none");
}

CLI::Validator ipAddress() {
    return acceptedWhen([](const std::string& text) { return parseAddress(text).has_value(); },
                        "needs an IP address such as 10.0.0.2");
}

CLI::Validator corsOrigin() {
    return acceptedWhen(isCorsOrigin, "needs one origin such as https://games.example.com (no *, no path)");
}

// The flood limits: requests of one kind a minute from one client address.
void declareRateLimits(CLI::App& app, ServerOptions& options) {
    // A member pointer names a field without an object; options.*limit.field below picks the int
    // in the object passed in. The table therefore serves both the parsed options and the defaults
    // shown in the help.
    const struct {
        const char* name;
        int ServerOptions::*field;
        const char* what;
    } limits[] = {
        {"--registration-limit", &ServerOptions::registrationsPerMinute,
         "name checks a minute from one client address (an IPv6 /64); beyond it: 429 with Retry-After; 0: no limit"},
        {"--upload-limit", &ServerOptions::uploadsPerMinute, "uploads a minute from one client; 0: no limit"},
        {"--new-game-limit", &ServerOptions::newGamesPerMinute, "new games a minute from one client; 0: no limit"},
        {"--list-limit", &ServerOptions::listsPerMinute, "lists a minute from one client; 0: no limit"},
    };
    for (const auto& limit : limits)
        addNumber(app, limit.name, options.*limit.field, limit.what, "N", 0, kMaxPerMinute, "a number a minute");
}

void declareVerifiedScores(CLI::App& app, ServerOptions& options) {
    addSwitch(app, "--verified-scores", options.verifiedScores,
              "deal every game with a signed ticket (/Ranking/Quarvo_newGame.php) and take a score only with "
              "the proof of its game, replayed here");
    addPath(app, "--secret-file", options.secretFile,
            "the secret tickets are signed with, made at the first start; servers on one Redis share one", "FILE",
            "a file", "the database file's name with .secret");
    addPath(app, "--game-resources", options.gameResources,
            "the game's resources folder (its images and font), which replays read; where the server is "
            "installed, a copy of the build's resources folder",
            "DIR", "a folder", QUARVO_DEFAULT_RESOURCE_DIR);
    // default_str() changes only what the help prints. The field keeps the number from
    // defaultThreads(), which differs between machines.
    addNumber(app, "--replay-threads", options.replayThreads,
              "proofs replayed at once, each on a core of its own at a lower priority than the sockets, so "
              "the list is answered first",
              "N", 1, kMaxThreads)
        ->default_str("the cores it may run on");
    addNumber(app, "--ticket-lifetime-days", options.ticketLifetimeDays, "how long a dealt game can prove its score",
              "N", 1, kMaxTicketDays, "a number of days");
    // Collects into a vector, as --cors-origin does: an exception to the keep-the-last policy set
    // in declareOptions().
    addRepeatable(app, "--trusted-proxy", options.trustedProxies,
                  "a reverse proxy whose X-Forwarded-For names the client; may be given more than once", "ADDR",
                  ipAddress());
}

// The connections: how many, on how many threads, for how long.
void declareConnections(CLI::App& app, ServerOptions& options) {
    addNumber(app, "--threads", options.threads, "socket threads", "N", 1, kMaxThreads)
        ->default_str("the cores it may run on");
    addNumber(app, "--handler-threads", options.handlerThreads,
              "threads that run what may block (proofs on Redis, page files; on a Redis Cluster every "
              "request; SQLite writes and proofs wait without one); 0: on the socket threads",
              "N", 0, kMaxHandlerThreads);
    addNumber(app, "--max-connections", options.maxConnections,
              "open connections at most; more are answered 503 and closed (never more than the "
              "open-file limit allows)",
              "N", 1, kMaxConnections);
    const std::string seconds = "a number of seconds";
    addNumber(app, "--idle-timeout", options.idleTimeoutSeconds, "close a connection that sends nothing this long",
              "SECONDS", 1, kMaxTimeoutSeconds, seconds);
    addNumber(app, "--request-timeout", options.requestTimeoutSeconds,
              "time for a whole request, first byte to last, and for writing its reply", "SECONDS", 1,
              kMaxTimeoutSeconds, seconds);
    // The range starts at 0 here but at 1 for the two timeouts above, so neither of those can be
    // set to 0.
    addNumber(app, "--drain-seconds", options.drainSeconds,
              "on SIGTERM, stop taking connections and give the requests in flight this long before "
              "stopping (a second SIGTERM stops at once)",
              "SECONDS", 0, kMaxTimeoutSeconds, seconds);
}

// The three options depend on each other, but arguments may come in any order, so
// parseServerOptions() checks the combinations once all are read.
void declareTls(CLI::App& app, ServerOptions& options) {
    addPath(app, "--tls-cert", options.tlsCertificate,
            "serve HTTPS with this PEM certificate (the chain may follow it in the file); read again "
            "on SIGHUP",
            "FILE", "a file", "none, plain HTTP");
    addPath(app, "--tls-key", options.tlsKey, "the PEM key of --tls-cert; read again on SIGHUP", "FILE", "a file",
            "none");
    // The range starts at 1 because 0 is the field's own mark for "no redirect", reached by
    // leaving the option out.
    addNumber(app, "--http-redirect-port", options.httpRedirectPort,
              "also listen for plain HTTP on this port and send every request there to HTTPS (308); "
              "needs --tls-cert",
              "N", 1, 65535)
        ->default_str("none");
}

void declareLog(CLI::App& app, ServerOptions& options) {
    // CheckedTransformer copies the map, so a local is enough. It swaps the word for its enum
    // value before the library converts the text into logFormat, and refuses a word the map lacks.
    const std::map<std::string, LogFormat> logFormats{{"text", LogFormat::Text}, {"json", LogFormat::Json}};
    app.add_option("--log-format", options.logFormat,
                   "text: one line per request for a person; json: one JSON object a line for a log shipper")
        ->type_name("text|json")
        ->transform(CLI::CheckedTransformer(logFormats))
        ->default_str("text");
    addPath(app, "--log-file", options.logFile,
            "append the request log to FILE, opened again on SIGHUP (after a log rotation)", "FILE", "a file",
            "standard error");
}

void declareMaintenance(CLI::App& app, ServerOptions& options) {
    addSwitch(app, "--maintenance", options.maintenance.enabled,
              "start in maintenance: name checks and uploads answer the maintenance message");
    // Without a default_str() the help shows the captured default, the message a new
    // MaintenanceSettings holds.
    app.add_option("--maintenance-message", options.maintenance.message, "the message shown to players in maintenance")
        ->type_name("TEXT");
    app.add_option("--maintenance-file", options.maintenance.file,
                   "maintenance is on while FILE exists; a non-empty FILE holds the message")
        ->type_name("FILE")
        ->default_str("none");
}

void declareSite(CLI::App& app, ServerOptions& options) {
    addPath(app, "--web-root", options.webRoot,
            "also serve the web page in DIR (read-only, GET and HEAD, no folder listings, nothing "
            "outside DIR)",
            "DIR", "a folder", "none");
    addRepeatable(app, "--cors-origin", options.corsOrigins,
                  "let a page from ORIGIN (e.g. https://games.example.com) call the scripts; may be given "
                  "more than once",
                  "ORIGIN", corsOrigin());
}

void declareOperatorSide(CLI::App& app, ServerOptions& options) {
    // Takes a function because the text becomes an optional HostPort. The check runs first, so
    // refused text never reaches the assignment. When the option is absent the function is not
    // called, and admin keeps the value ServerOptions parsed from kDefaultAdminAddress, the same
    // text the help shows.
    app.add_option_function<std::string>(
           "--admin-address",
           [&options](const std::string& text) {
               options.admin = text == "none" ? std::nullopt : parseHostPort(text);
           },
           "the operator's listener (health, metrics, moderation); keep it on loopback or a private "
           "network; port 0 picks a free one, none turns it off")
        ->type_name("ADDR:PORT")
        ->check(adminAddress())
        ->default_str(kDefaultAdminAddress);
    addPath(app, "--name-blocklist", options.nameBlocklist,
            "names refused at registration: one pattern a line (* and ? as wildcards), compared "
            "without case and with look-alikes folded (1 l ! | as l, 0 as o, 3 as e, 4 @ as a, 5 $ as "
            "s); read again on SIGHUP",
            "FILE", "a file", "none");
}

// Every option, once: its name, its value's name, what it does, its range and its default
// (shown from `options`, so the help text cannot disagree with the defaults).
void declareOptions(CLI::App& app, ServerOptions& options) {
    app.set_help_flag("--help,-h", "this text");
    // As the operator wrote it: a value given twice keeps the last.
    app.option_defaults()->always_capture_default()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // An option copies option_defaults() at the moment it is added, so the policy above must be
    // set before this line and before the declare calls below.
    app.add_option("--address", options.address, "listen address")->type_name("ADDR");
    addNumber(app, "--port", options.port, "listen port; 0 picks a free port", "N", 0, 65535);
    app.add_option("--database", options.database, "SQLite database file")->type_name("FILE");
    app.add_option("--store", options.store,
                   "keep the ranking on Redis instead: redis://HOST:PORT[/DB] or "
                   "redis-cluster://HOST:PORT,HOST:PORT,... (?replicas=N&wait-ms=M: replicas a write waits for)")
        ->type_name("URL")
        ->default_str("none, the SQLite file");
    declareConnections(app, options);
    declareTls(app, options);
    declareLog(app, options);
    declareMaintenance(app, options);
    declareSite(app, options);
    declareOperatorSide(app, options);
    declareVerifiedScores(app, options);
    declareRateLimits(app, options);
    // The lambda ignores the count it receives, so --quiet=false would silence the log as well;
    // disable_flag_override() makes the library refuse that form instead.
    app.add_flag("--quiet", [&options](std::int64_t) { options.logRequests = false; }, "no log line per request")
        ->disable_flag_override();
    // Anything else is refused by name below, rather than in the library's words.
    app.allow_extras();
}

// The library's refusals in the words of this command line: "--port: needs a number
// from 0 to 65535" reads "--port needs a number ...", "--port: 1 required N missing"
// reads "--port needs a value", "quiet was given a disallowed flag override" reads
// "--quiet takes no value".
std::string refusalText(const CLI::ParseError& error) {
    std::string text = error.what();
    const std::string flagOverride = " was given a disallowed flag override";
    // The strict comparison leaves at least one character for the name. The library gives that
    // name without its dashes, so they are put back.
    if (text.size() > flagOverride.size() && text.ends_with(flagOverride)) {
        return "--" + text.substr(0, text.size() - flagOverride.size()) + " takes no value";
    }
    // The first ": " ends the option's name. In "--admin-address: needs ADDR:PORT ..." the later
    // colon has no blank after it and stays in the reason.
    auto colon = text.find(": ");
    // A message that does not open with an option's name is passed on whole.
    if (!text.starts_with("--") || colon == std::string::npos) return text;
    std::string name = text.substr(0, colon);
    std::string reason = text.substr(colon + 2);
    // The validators in this file word their reasons this way, so dropping the colon is enough to
    // make a sentence.
    if (reason.starts_with("needs ")) return name + " " + reason;
    if (reason.ends_with(" missing")) return name + " needs a value";
    return text;
}

}  // namespace

// Splits at the last colon, since an IPv6 host has colons of its own. "[::1]:8089" splits at index
// 5 into "[::1]" and "8089" and gives host "::1", port 8089; "::1:8089" is refused for its missing
// brackets.
std::optional<HostPort> parseHostPort(const std::string& text) {
    auto colon = text.rfind(':');
    // Refusing a colon at index 0 (":8089") also keeps the host non-empty, which front() below
    // relies on.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        // Three characters is the shortest bracketed host with something inside; "[]" is refused.
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt;  // an IPv6 address needs its brackets
    }
    std::string port = text.substr(colon + 1);
    // Must come before std::stoi, which throws on text that is no number or does not fit an int.
    if (!isWholeNumberWithin(port, 0, 65535)) return std::nullopt;
    return HostPort{host, std::stoi(port)};
}

int defaultThreads() {
    // The cores this process may run on (a container's or taskset's share), not every
    // core of the machine: more threads than that only take turns and lengthen the tail.
    cpu_set_t allowed;
    // Pid 0 asks about the calling thread. The call can fail, for one where the kernel's CPU mask
    // is larger than cpu_set_t; the fallback may itself answer 0 when the count is unknown.
    int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                      : static_cast<int>(std::thread::hardware_concurrency());
    // Lifts an unknown count of 0 to 1 and brings 512 cores down to 256.
    return std::clamp(cores, 1, kMaxThreads);
}

ParsedOptions parseServerOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    CLI::App app;
    // The app keeps references into parsed.options and writes there during parse(), so parsed must
    // outlive that call.
    declareOptions(app, parsed.options);
    // The library takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so this handler has to stay ahead of the general
        // one, or --help would be reported as a refusal.
        parsed.showHelp = true;
        return parsed;
    } catch (const CLI::ParseError& error) {
        // Some fields may already have been written when a later value is refused, so options is
        // not to be used along with an error.
        parsed.error = refusalText(error);
        return parsed;
    }
    // allow_extras() makes the library collect what it does not know instead of throwing. The
    // checks form one chain, so the first that fails gives the message.
    if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
        // A stray word without dashes ends up here too, and just the first leftover is named.
        parsed.error = "unknown option " + extras.front();
    } else if (parsed.options.tlsCertificate.empty() != parsed.options.tlsKey.empty()) {
        // The two empty() results differ exactly when one of the pair was given without the other.
        parsed.error = "--tls-cert and --tls-key go together";
    } else if (parsed.options.httpRedirectPort != 0 && parsed.options.tlsCertificate.empty()) {
        // The pair was checked just before, so a certificate present here has its key.
        parsed.error = "--http-redirect-port needs --tls-cert";
    } else if (parsed.options.admin && parsed.options.admin->port != 0 &&
               parsed.options.admin->port == parsed.options.port) {
        parsed.error = "--admin-address must not use the public port " + std::to_string(parsed.options.port);
    }
    return parsed;
}

std::string usageText(const std::string& program) {
    // Nothing is parsed into this object; declareOptions() captures its untouched values as the
    // defaults to print.
    ServerOptions defaults;
    CLI::App app("The Quarvo ranking server: name check, score upload and the top-20 list.", program);
    declareOptions(app, defaults);
    app.footer("On start the server prints \"listening on ADDR:PORT\" on standard output.");
    // Has to be set before help(), which lays out the text through the formatter.
    app.formatter(std::make_shared<OptionsHelp>());
    return app.help();
}

}  // namespace ranking
