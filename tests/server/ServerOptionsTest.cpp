// The command line an operator types.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/ServerOptions.h"

#include <sched.h>

namespace {

// Hands argument lists to the option parser and checks the two halves of its result: an error
// text, empty when the line was accepted, and the options it read. Tables cover which lines pass,
// the exact wording of refusals, both ways to write a value, and the admin address. No server is
// started. One test narrows the cores its own thread may run on and widens them again, since the
// default thread count depends on them. The last one checks the help text for content and width.
TEST(ServerOptions, DefaultsServeTheGameOnLoopback) {
    ranking::ParsedOptions parsed = ranking::parseServerOptions({});
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_EQ(parsed.options.address, "127.0.0.1");
    EXPECT_EQ(parsed.options.port, 8088);
    EXPECT_FALSE(parsed.options.maintenance.enabled);
    EXPECT_EQ(parsed.options.threads, ranking::defaultThreads());
    EXPECT_GE(parsed.options.threads, 1);
}

// A server started under taskset or in a container with a share of the machine runs
// one thread per core it was given, not per core of the machine.
TEST(ServerOptions, DefaultThreadsFollowTheCoresTheServerMayUse) {
    // The cores this thread may use now, kept so that each round can put them back.
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    // The permitted cores need not start at 0 or be contiguous, so their numbers are collected.
    // With cores 2 and 5 permitted, a share of one is core 2, not core 0, which could not be set.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    }
    // One core, two, and all there are. On a machine with a single permitted core the round for
    // two is skipped, because allowed[1] does not exist.
    for (std::size_t given : {std::size_t{1}, std::size_t{2}, allowed.size()}) {
        if (given > allowed.size()) continue;
        cpu_set_t share;
        // A local cpu_set_t starts with undefined bits; without clearing it the share could
        // contain cores that were never chosen.
        CPU_ZERO(&share);
        for (std::size_t i = 0; i < given; ++i) CPU_SET(allowed[i], &share);
        // The 0 stands for the calling thread. If this fails the test ends with the cores as they
        // were, as every earlier round has restored them.
        ASSERT_EQ(::sched_setaffinity(0, sizeof share, &share), 0);
        // Kept in a variable so that the cores are restored before anything is judged. The
        // function has to look at the permitted cores on each call: a count remembered from the
        // first round would be wrong in the next.
        int threads = ranking::defaultThreads();
        ::sched_setaffinity(0, sizeof all, &all);
        EXPECT_EQ(threads, static_cast<int>(given)) << given << " cores given";
    }
}

TEST(ServerOptions, CommandLinesAreReadOrRefused) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
    };
    // Many refused rows sit one step outside a range: port 65536, 257 threads, 1025 handler
    // threads, a timeout of 0 or 3601 seconds, a list limit of 1000001. Zero is not refused
    // everywhere: it is valid for the handler threads and the limits a minute, but not for
    // --threads. A number must be a number to its end, so "80x" fails. A trusted proxy is a single
    // IP address, neither a host name nor a range.
    const std::vector<Case> cases = {
        {{"--port", "9000", "--database", "/tmp/r.db", "--threads", "4"}, true},
        {{"--port=9000", "--maintenance", "--maintenance-message=Back soon"}, true},
        {{"--maintenance-file", "/run/quarvo/maintenance", "--quiet"}, true},
        {{"--port", "65536"}, false},
        {{"--port", "80x"}, false},
        {{"--port"}, false},
        {{"--threads", "0"}, false},
        {{"--bogus"}, false},
        {{"--bogus", "1"}, false},
        {{"--maintenance=yes"}, false},
        {{"--web-root", "build-web/site", "--cors-origin", "https://games.example.com"}, true},
        {{"--web-root="}, false},
        {{"--cors-origin", "*"}, false},
        {{"--cors-origin", "https://games.example.com/page"}, false},
        {{"--threads", "257"}, false},
        {{"--handler-threads", "0", "--max-connections", "100", "--idle-timeout", "2", "--request-timeout=3"}, true},
        {{"--handler-threads", "1025"}, false},
        {{"--max-connections", "0"}, false},
        {{"--idle-timeout", "0"}, false},
        {{"--request-timeout", "3601"}, false},
        {{"--verified-scores", "--secret-file", "/var/lib/quarvo/secret", "--ticket-lifetime-days", "7"}, true},
        {{"--verified-scores=yes"}, false},
        {{"--secret-file="}, false},
        {{"--ticket-lifetime-days", "0"}, false},
        {{"--game-resources", "/usr/local/share/quarvo/resources", "--replay-threads", "4"}, true},
        {{"--game-resources="}, false},
        {{"--replay-threads", "0"}, false},
        {{"--replay-threads", "257"}, false},
        {{"--trusted-proxy", "10.0.0.2", "--trusted-proxy=fd00::1"}, true},
        {{"--trusted-proxy", "proxy.example.com"}, false},
        {{"--trusted-proxy", "10.0.0.0/8"}, false},
        {{"--registration-limit", "0", "--upload-limit", "5", "--new-game-limit=1", "--list-limit", "1000000"}, true},
        {{"--registration-limit", "-1"}, false},
        {{"--list-limit", "1000001"}, false},
    };
    // The first argument labels a failure, so a row must not be empty; the defaults have a test of
    // their own.
    for (const auto& c : cases) {
        ranking::ParsedOptions parsed = ranking::parseServerOptions(c.arguments);
        EXPECT_EQ(parsed.error.empty(), c.accepted) << c.arguments.front() << ": " << parsed.error;
    }
    // Both ways to write a value may be mixed in one line, and the blank inside "Back soon"
    // belongs to the value because the argument arrives whole.
    ranking::ParsedOptions parsed = ranking::parseServerOptions({"--port=9000", "--maintenance-message", "Back soon"});
    EXPECT_EQ(parsed.options.port, 9000);
    EXPECT_EQ(parsed.options.maintenance.message, "Back soon");
    EXPECT_TRUE(ranking::parseServerOptions({"--help"}).showHelp);

    // --cors-origin adds to a list each time it is given and keeps the order, unlike --port, where
    // the last value replaces the one before.
    ranking::ParsedOptions web = ranking::parseServerOptions(
        {"--web-root", "site", "--cors-origin", "https://a.example.com", "--cors-origin=http://127.0.0.1:9000"});
    EXPECT_EQ(web.options.webRoot, "site");
    EXPECT_EQ(web.options.corsOrigins, (std::vector<std::string>{"https://a.example.com", "http://127.0.0.1:9000"}));
    // Three different numbers, so a value stored in the wrong field would show.
    ranking::ServerOptions limits =
        ranking::parseServerOptions({"--max-connections", "100", "--idle-timeout", "2", "--request-timeout=3"}).options;
    EXPECT_EQ(limits.maxConnections, 100);
    EXPECT_EQ(limits.idleTimeoutSeconds, 2);
    EXPECT_EQ(limits.requestTimeoutSeconds, 3);

    // Flood limits a person never meets, unless the operator says otherwise.
    ranking::RateLimits defaults = ranking::parseServerOptions({}).options.rateLimits();
    EXPECT_EQ(defaults.registrationsPerMinute, 10);
    EXPECT_FALSE(ranking::parseServerOptions({}).options.verifiedScores);
    EXPECT_EQ(ranking::parseServerOptions({}).options.gameResources, "") << "the build's own folder";
    // Replays get as many threads as the server itself by default, so this number follows the
    // permitted cores too.
    EXPECT_EQ(ranking::parseServerOptions({}).options.replayThreads, ranking::defaultThreads());
    // --verified-scores takes no value, so the argument after it must be read as the next option
    // and not be swallowed.
    ranking::ServerOptions verified = ranking::parseServerOptions(
        {"--verified-scores", "--trusted-proxy", "10.0.0.2", "--trusted-proxy", "10.0.0.3", "--upload-limit", "0"}).options;
    EXPECT_TRUE(verified.verifiedScores);
    EXPECT_EQ(verified.trustedProxies, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    // Here 0 was asked for and has to arrive as 0, not be replaced by the default. The
    // registration limit checked next was not given and stays at 10, so setting one limit leaves
    // the other alone.
    EXPECT_EQ(verified.rateLimits().uploadsPerMinute, 0);
    EXPECT_EQ(verified.rateLimits().registrationsPerMinute, 10);
}

TEST(ServerOptions, RefusalsNameTheOptionAndWhy) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The option is named without the value that came with it: "--port=-1" is reported as
    // "--port". A value that is no number and one out of range get the same text, which states the
    // range. An option takes one value, so a second origin after --cors-origin is read as an
    // option and refused as unknown. An IPv6 admin address without brackets is refused, since
    // "::1:8089" does not show where the port begins. The admin port is compared with the public
    // port even when --port is not given, hence 8088, and also when the hosts differ.
    const std::vector<Case> cases = {
        {{"--port", "65536"}, "--port needs a number from 0 to 65535"},
        {{"--port=-1"}, "--port needs a number from 0 to 65535"},
        {{"--threads", "two"}, "--threads needs a number from 1 to 256"},
        {{"--idle-timeout", "0"}, "--idle-timeout needs a number of seconds from 1 to 3600"},
        {{"--port"}, "--port needs a value"},
        {{"--web-root="}, "--web-root needs a value"},
        {{"--maintenance=yes"}, "--maintenance takes no value"},
        {{"--quiet=1"}, "--quiet takes no value"},
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"stray"}, "unknown option stray"},
        {{"--cors-origin", "https://a.example.com", "https://b.example.com"}, "unknown option https://b.example.com"},
        {{"--cors-origin", "*"}, "--cors-origin needs one origin such as https://games.example.com (no *, no path)"},
        {{"--admin-address", "127.0.0.1"}, "--admin-address needs ADDR:PORT (e.g. 127.0.0.1:8089) or none"},
        {{"--admin-address", "::1:8089"}, "--admin-address needs ADDR:PORT (e.g. 127.0.0.1:8089) or none"},
        {{"--admin-address=127.0.0.1:70000"}, "--admin-address needs ADDR:PORT (e.g. 127.0.0.1:8089) or none"},
        {{"--port", "9000", "--admin-address", "127.0.0.1:9000"}, "--admin-address must not use the public port 9000"},
        {{"--admin-address", "0.0.0.0:8088"}, "--admin-address must not use the public port 8088"},
        {{"--trusted-proxy", "proxy.example.com"}, "--trusted-proxy needs an IP address such as 10.0.0.2"},
        {{"--list-limit", "-1"}, "--list-limit needs a number a minute from 0 to 1000000"},
        {{"--ticket-lifetime-days", "0"}, "--ticket-lifetime-days needs a number of days from 1 to 3650"},
        {{"--verified-scores=yes"}, "--verified-scores takes no value"},
        {{"--replay-threads", "0"}, "--replay-threads needs a number from 1 to 256"},
    };
    for (const auto& c : cases) {
        // The whole text is compared, so a change of wording in the parser has to be made here as
        // well.
        EXPECT_EQ(ranking::parseServerOptions(c.arguments).error, c.error) << c.arguments.front();
    }
}

TEST(ServerOptions, EveryValueIsReadAfterABlankOrAnEqualsSign) {
    using ranking::ServerOptions;
    struct Case {
        std::string name;
        std::string value;
        // Picks the option's own field and compares it. The fields are strings, numbers and lists,
        // and a function for each row lets one table cover them all.
        std::function<bool(const ServerOptions&)> taken;
    };
    // Several values are the ends of their ranges and must still be accepted: 0 for the port and
    // the handler threads, 1000000 for the connections and the list limit, 3600 and 1 second for
    // the timeouts. The values with colons and slashes have to come through unchanged.
    const std::vector<Case> cases = {
        {"--address", "0.0.0.0", [](const ServerOptions& o) { return o.address == "0.0.0.0"; }},
        {"--port", "0", [](const ServerOptions& o) { return o.port == 0; }},
        {"--database", "/var/lib/quarvo/r.db", [](const ServerOptions& o) { return o.database == "/var/lib/quarvo/r.db"; }},
        {"--store", "redis://127.0.0.1:6379/2", [](const ServerOptions& o) { return o.store == "redis://127.0.0.1:6379/2"; }},
        {"--threads", "3", [](const ServerOptions& o) { return o.threads == 3; }},
        {"--handler-threads", "0", [](const ServerOptions& o) { return o.handlerThreads == 0; }},
        {"--max-connections", "1000000", [](const ServerOptions& o) { return o.maxConnections == 1000000; }},
        {"--idle-timeout", "3600", [](const ServerOptions& o) { return o.idleTimeoutSeconds == 3600; }},
        {"--request-timeout", "1", [](const ServerOptions& o) { return o.requestTimeoutSeconds == 1; }},
        {"--maintenance-message", "Back at 10", [](const ServerOptions& o) { return o.maintenance.message == "Back at 10"; }},
        {"--maintenance-file", "/run/q/m", [](const ServerOptions& o) { return o.maintenance.file == "/run/q/m"; }},
        {"--web-root", "build-web/site", [](const ServerOptions& o) { return o.webRoot == "build-web/site"; }},
        {"--cors-origin", "http://127.0.0.1:9000",
         [](const ServerOptions& o) { return o.corsOrigins == std::vector<std::string>{"http://127.0.0.1:9000"}; }},
        {"--secret-file", "/var/lib/quarvo/secret", [](const ServerOptions& o) { return o.secretFile == "/var/lib/quarvo/secret"; }},
        {"--ticket-lifetime-days", "7", [](const ServerOptions& o) { return o.ticketLifetimeDays == 7; }},
        {"--game-resources", "/usr/local/share/quarvo/resources",
         [](const ServerOptions& o) { return o.gameResources == "/usr/local/share/quarvo/resources"; }},
        {"--replay-threads", "2", [](const ServerOptions& o) { return o.replayThreads == 2; }},
        {"--trusted-proxy", "fd00::1",
         [](const ServerOptions& o) { return o.trustedProxies == std::vector<std::string>{"fd00::1"}; }},
        {"--registration-limit", "0", [](const ServerOptions& o) { return o.registrationsPerMinute == 0; }},
        {"--upload-limit", "5", [](const ServerOptions& o) { return o.uploadsPerMinute == 5; }},
        {"--new-game-limit", "1", [](const ServerOptions& o) { return o.newGamesPerMinute == 1; }},
        {"--list-limit", "1000000", [](const ServerOptions& o) { return o.listsPerMinute == 1000000; }},
    };
    for (const auto& c : cases) {
        // Two separate arguments, as in "--port" "0"; the next line builds the single argument
        // "--port=0" from the same row. Each is parsed on its own, so one form can't hide a
        // failure of the other.
        ranking::ParsedOptions apart = ranking::parseServerOptions({c.name, c.value});
        ranking::ParsedOptions joined = ranking::parseServerOptions({c.name + "=" + c.value});
        EXPECT_EQ(apart.error, "") << c.name;
        EXPECT_EQ(joined.error, "") << c.name;
        EXPECT_TRUE(c.taken(apart.options)) << c.name << " " << c.value;
        EXPECT_TRUE(c.taken(joined.options)) << c.name << "=" << c.value;
    }
}

TEST(ServerOptions, TheAdminListenerIsOnLoopbackUnlessMovedOrTurnedOff) {
    struct Case {
        std::vector<std::string> arguments;
        // nullopt means that there is no admin listener at all; the port of such a row is not
        // looked at.
        std::optional<std::string> host;
        int port;
    };
    // The brackets around an IPv6 address only mark where it ends and are not part of the host:
    // "[::1]:9100" gives "::1" and 9100. Port 0 is accepted. "none" is a value like any other, so
    // an address given after it turns the listener on again.
    const std::vector<Case> cases = {
        {{}, "127.0.0.1", 8089},
        {{"--admin-address", "127.0.0.1:0"}, "127.0.0.1", 0},
        {{"--admin-address=[::1]:9100"}, "::1", 9100},
        {{"--admin-address", "10.0.0.5:8089"}, "10.0.0.5", 8089},
        {{"--admin-address", "none"}, std::nullopt, 0},
        {{"--admin-address", "none", "--admin-address", "127.0.0.1:0"}, "127.0.0.1", 0},
    };
    for (const auto& c : cases) {
        ranking::ParsedOptions parsed = ranking::parseServerOptions(c.arguments);
        // back() on an empty vector is undefined, so the row without arguments gets a label of its
        // own.
        std::string shown = c.arguments.empty() ? "(defaults)" : c.arguments.back();
        EXPECT_EQ(parsed.error, "") << shown;
        // An ASSERT, because the lines below dereference admin; past this point it is set exactly
        // when the row names a host.
        ASSERT_EQ(parsed.options.admin.has_value(), c.host.has_value()) << shown;
        if (!c.host) continue;
        EXPECT_EQ(parsed.options.admin->host, *c.host) << shown;
        EXPECT_EQ(parsed.options.admin->port, c.port) << shown;
    }
}

TEST(ServerOptions, AValueGivenTwiceKeepsTheLast) {
    // The first port is given with a blank and the second with an equals sign, so the last one
    // wins whichever way each is written. A repeated --quiet is accepted and changes nothing
    // further.
    ranking::ParsedOptions parsed = ranking::parseServerOptions({"--port", "9000", "--port=9001", "--quiet", "--quiet"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.port, 9001);
    EXPECT_FALSE(parsed.options.logRequests);
}

TEST(ServerOptions, HelpShowsEveryOptionWithItsRangeAndDefault) {
    const std::string help = ranking::usageText("quarvo_server");
    // Read as one line, whatever the wrapping.
    std::string flat;
    // Each run of blanks and line breaks becomes one blank, so "default\n    8088" reads "default
    // 8088". A phrase is then found even where the help breaks it across two lines.
    for (char c : help) {
        bool blank = c == ' ' || c == '\n';
        // A blank is added only after some other character: those at the very start are dropped,
        // and so is each one that follows a blank already kept.
        if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
    }
    // The blank at the end of "--maintenance " matters: without it, "--maintenance-message" alone
    // would satisfy the search.
    for (const char* shown : {"Usage: quarvo_server", "--address ADDR", "default 127.0.0.1", "--port N",
                              "0 to 65535; default 8088", "--threads N", "default the cores it may run on",
                              "--handler-threads N", "0 to 1024; default 64", "--max-connections N",
                              "--idle-timeout SECONDS", "--request-timeout SECONDS", "--maintenance ",
                              "--maintenance-message TEXT", "--maintenance-file FILE", "--web-root DIR",
                              "--cors-origin ORIGIN", "--admin-address ADDR:PORT", "default 127.0.0.1:8089",
                              "--verified-scores", "--secret-file FILE",
                              "--ticket-lifetime-days N", "1 to 3650; default 30", "--trusted-proxy ADDR",
                              "--registration-limit N", "0 to 1000000; default 10", "--upload-limit N",
                              "--new-game-limit N", "--list-limit N", "--quiet", "--help", "listening on ADDR:PORT"}) {
        EXPECT_NE(flat.find(shown), std::string::npos) << shown << " missing from:\n" << help;
    }
    // The width is measured on the text as printed, since the flattened copy has lost its line
    // breaks.
    std::size_t lineStart = 0;
    while (lineStart < help.size()) {
        std::size_t lineEnd = help.find('\n', lineStart);
        // A last line without a line break ends where the text ends. lineStart then moves one past
        // the size, which stops the loop.
        if (lineEnd == std::string::npos) lineEnd = help.size();
        // The line break itself is not counted, so a line of exactly 80 bytes passes. The failure
        // message shows the line that is too long.
        EXPECT_LE(lineEnd - lineStart, 80u) << help.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
    }
}

}  // namespace
