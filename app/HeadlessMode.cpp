/*
 * Refuses a bad save file or script before anything starts, then runs the parsed commands, or a
 * plain wait, on one shared session and returns an exit code. startHeadlessGame and
 * stopHeadlessGame meet in that session and in scratchPreferences, so each start needs its stop.
 * Messages go to the caller's stream, with file names escaped.
 */
#include "app/HeadlessMode.h"

#include <filesystem>
#include <iostream>

#include "engine/engine.h"
#include "headless/ScriptFile.h"
#include "headless/ScriptRunner.h"
#include "headless/Session.h"

#include <unistd.h>

namespace headless {

namespace {

// A scripted run without --prefs starts from an empty store of its own, so replaying a
// bug report never touches the player's saved best score or settings.
std::string scratchPreferences;

// Built on the first call and kept until the program exits, so start and stop reach the same
// object.
Session& headlessSession() {
    static Session session;
    return session;
}

std::string preferencesFor(const app::LaunchOptions& options) {
    if (!options.prefsFile.empty()) return options.prefsFile;
    auto file = std::filesystem::temp_directory_path() /
                ("quarvo-headless-" + std::to_string(::getpid()) + "-preferences.json");
    std::error_code ec;
    // Process ids get reused: a file left by a run that did not reach its stop would otherwise be
    // this run's store. The error code keeps a failed removal from throwing.
    std::filesystem::remove(file, ec);
    // Remembered for stopHeadlessGame to delete. With --prefs this stays empty, so the player's
    // file is kept.
    scratchPreferences = file.string();
    return scratchPreferences;
}

bool readScriptText(const std::string& source, std::string& text, std::ostream& err) {
    std::string problem;
    if (readScriptFile(source, std::cin, text, problem)) return true;
    err << "quarvo: cannot read the script '"
        << (source == "-" ? std::string("<stdin>") : engine::escapeControlBytes(source)) << "': " << problem << "\n";
    return false;
}

void reportScriptError(const std::string& source, const ScriptError& error, std::ostream& err) {
    // Both name the player's own file and words: shown escaped, as the log would.
    err << "quarvo: " << (source == "-" ? std::string("<stdin>") : engine::escapeControlBytes(source)) << ":"
        << error.line << ": " << engine::escapeControlBytes(error.message) << "\n";
}

}  // namespace

bool preferencesFileUsable(const std::string& file, std::ostream& err) {
    const std::string refusal = engine::Preferences::refusal(file);
    if (refusal.empty()) return true;
    err << "quarvo: " << engine::escapeControlBytes(refusal)
        << "; the game keeps its settings only in a regular file, and this one is left as it is\n";
    return false;
}

void startHeadlessGame(const app::LaunchOptions& options) {
    SessionOptions session;
    session.resourceDir = app::findResourceDir(options.resourceDir);
    session.preferencesFile = preferencesFor(options);
    session.seed = options.seed;
    session.screen = options.screen;
    session.desktopJava = true;
    headlessSession().start(session);
}

void stopHeadlessGame() {
    headlessSession().stop();
    if (!scratchPreferences.empty()) {
        std::error_code ec;
        std::filesystem::remove(scratchPreferences, ec);
        // Cleared so that a later stop does not delete by an old path.
        scratchPreferences.clear();
    }
}

int runHeadless(const app::LaunchOptions& options, std::ostream& err) {
    if (!options.prefsFile.empty() && !preferencesFileUsable(options.prefsFile, err)) return kExitBadPreferences;
    std::vector<ScriptCommand> commands;
    if (options.script) {
        std::string text;
        if (!readScriptText(*options.script, text, err)) return kExitBadScript;
        ScriptError error;
        // The whole script is parsed before the start: a mistake in its last line ends the run
        // with no command carried out.
        if (!parseScript(text, commands, error)) {
            reportScriptError(*options.script, error, err);
            return kExitBadScript;
        }
    }

    startHeadlessGame(options);
    ScriptRunner runner;
    int status = kExitOk;
    if (options.script) {
        ScriptError error;
        // A failed command sets the status instead of returning, because the session must still be
        // stopped and the scratch file removed.
        if (!runner.run(commands, error)) {
            reportScriptError(*options.script, error, err);
            status = kExitBadScript;
        }
    } else {
        runner.wait(kUnscriptedSeconds);
    }
    stopHeadlessGame();
    return status;
}

}  // namespace headless
