// The server binary run as a command (`quarvo_server admin ...`), as an operator types it.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

struct CommandRun {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Bounded by the admin command's own time-out.
inline CommandRun runServerCommand(const std::vector<std::string>& arguments) {
    std::string command = std::string(QUARVO_BINARY_DIR) + "/server/quarvo_server";
    for (const auto& argument : arguments) command += " '" + argument + "'";
    command += " 2>&1";
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, got);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
