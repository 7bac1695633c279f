// The headless script: one command a line, '#' starts a comment, blank lines are
// skipped. Coordinates are design units, origin bottom-left.
//
//   down ID X Y | move ID X Y | up ID X Y | cancel ID X Y   raw touch events
//   tap X Y                                                  down and up of touch 0
//   key NAME                                                 a key released: back, return,
//                                                            backspace, space, 0..9, a..z
//   text STRING                                              STRING typed on a keyboard; the
//                                                            rest of the line, '#' included
//   wait S                                                   S simulated seconds
//   settle                                                   until nothing finite runs
//   dump FILE | shot FILE                                    state as JSON, frame as PNG
//
// The reader is a plain function over text, so it can be driven with any input.
#pragma once

#include <string>
#include <vector>

#include "engine/keys.h"

namespace headless {

enum class CommandKind { Down, Move, Up, Cancel, Tap, Key, Text, Wait, Settle, Dump, Shot };

struct ScriptCommand {
    CommandKind kind = CommandKind::Settle;
    int line = 0;        // 1-based line in the script
    int touchId = 0;     // down, move, up, cancel
    float x = 0.0f;      // touch and tap commands
    float y = 0.0f;
    float seconds = 0.0f;  // wait
    std::string file;      // dump, shot
    engine::KeyCode key = engine::KeyCode::Back;  // key
    std::string text = {};                        // text
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Longest single wait a script may ask for, in simulated seconds.
inline constexpr float kMaxWaitSeconds = 3600.0f;
// Highest touch id a script may use.
inline constexpr int kMaxTouchId = 1000;

// Reads the whole script. On the first bad line: false, with its line and what is wrong.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& out, ScriptError& err);

}  // namespace headless
