/*
 * Turns the words after "admin" into one HTTP request to a running server's admin listener, then
 * turns the answer into output and an exit status. CLI11 separates the listener's address from the
 * action's words, requestFor() maps those words to a path and a form body, and askAdmin() sends
 * the two. Nothing is sent until both the address and the words have passed, so a wrong command
 * line costs no connection.
 */
#include "server/AdminCommand.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "server/OptionsHelp.h"
#include "server/ServerOptions.h"
#include "server/admin/AdminClient.h"

namespace ranking {

namespace {

struct AdminRequest {
    std::string path;
    std::string form;  // empty: a GET
};

// The request an action makes; nothing with `error` set when its words are wrong.
std::optional<AdminRequest> requestFor(const std::vector<std::string>& words, std::string& error) {
    const std::string action = words.empty() ? "" : words.front();
    // Counts the words after the action, so a match in needs() also proves that words[1], and
    // words[2] for rename, exist before they are read.
    const std::size_t given = words.empty() ? 0 : words.size() - 1;
    auto needs = [&](std::size_t count, const char* usage) {
        if (given == count) return true;
        error = std::string("usage: admin ") + usage;
        return false;
    };
    if (action == "health") return needs(0, "health") ? std::optional(AdminRequest{"/healthz", ""}) : std::nullopt;
    if (action == "metrics") return needs(0, "metrics") ? std::optional(AdminRequest{"/metrics", ""}) : std::nullopt;
    if (action == "remove") {
        if (!needs(1, "remove NAME")) return std::nullopt;
        // An empty NAME still leaves "name=" in the form, so the request cannot turn into a GET.
        // The name is escaped because a bare "&" in it would start another field.
        return AdminRequest{"/remove", "name=" + formEscaped(words[1])};
    }
    if (action == "rename") {
        if (!needs(2, "rename NAME NEWNAME")) return std::nullopt;
        return AdminRequest{"/rename", "name=" + formEscaped(words[1]) + "&to=" + formEscaped(words[2])};
    }
    if (action == "ban") {
        if (!needs(1, "ban PATTERN")) return std::nullopt;
        return AdminRequest{"/ban", "pattern=" + formEscaped(words[1])};
    }
    if (action == "registrations") {
        // N may be left out, which needs() cannot express: it accepts one exact count.
        if (given > 1) {
            error = "usage: admin registrations [N]";
            return std::nullopt;
        }
        return AdminRequest{"/registrations", "count=" + formEscaped(given == 1 ? words[1] : "20")};
    }
    if (action == "backup") {
        if (!needs(1, "backup FILE")) return std::nullopt;
        // The server writes the file: a relative name means here, not the server's folder.
        std::error_code ignored;
        // Run in /var/tmp, "../b.db" becomes /var/tmp/../b.db and then, with the dots resolved,
        // /var/b.db.
        std::string file = std::filesystem::absolute(words[1], ignored).lexically_normal().string();
        return AdminRequest{"/backup", "file=" + formEscaped(file)};
    }
    error = action.empty() ? "admin needs an action" : "unknown admin action " + action;
    return std::nullopt;
}

}  // namespace

int runAdminCommand(const std::string& program, const std::vector<std::string>& arguments) {
    CLI::App app("Asks a running ranking server's admin listener.", program + " admin");
    app.formatter(std::make_shared<OptionsHelp>());
    app.set_help_flag("--help,-h", "this text");
    std::string address = kDefaultAdminAddress;
    std::vector<std::string> words;
    app.add_option("--admin-address", address, "the server's admin listener")
        ->type_name("ADDR:PORT")
        ->capture_default_str();
    app.add_option("action", words, "health | metrics | remove NAME | rename NAME NEWNAME | ban PATTERN | registrations [N] | backup FILE")->type_name("ACTION");
    app.footer("The listener's answer is printed; the exit status is 0 when it said yes.");
    // CLI11 takes the words of a vector from its back, so they go in last word first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& failure) {
        std::fprintf(stderr, "%s\n%s", failure.what(), app.help().c_str());
        return 2;
    }
    std::string error;
    std::optional<HostPort> listener = parseHostPort(address);
    // The words are looked at only when the address was readable, so the address message below
    // never replaces a usage message.
    std::optional<AdminRequest> request = listener ? requestFor(words, error) : std::nullopt;
    if (!listener) error = "--admin-address needs ADDR:PORT (e.g. 127.0.0.1:8089)";
    if (!request) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), app.help().c_str());
        return 2;
    }
    AdminAnswer answer = askAdmin(listener->host, listener->port, request->path, request->form);
    bool yes = answer.status >= 200 && answer.status < 300;
    std::fputs(answer.body.c_str(), yes ? stdout : stderr);
    // Ends the output with one line break, whether or not the body brought its own; an empty body
    // prints nothing.
    if (!answer.body.empty() && answer.body.back() != '\n') std::fputc('\n', yes ? stdout : stderr);
    return yes ? 0 : 1;
}

}  // namespace ranking
