# The sources of the engine, the platform backends and the game, written once for both
# builds: the desktop's (CMakeLists.txt) and the browser's (web/CMakeLists.txt, where
# EMSCRIPTEN is set). Each function sets the named variable to a list of files.

# The engine's core; the browser's fetch transport takes the place of the libcurl one.
function(quarvo_engine_sources out)
  set(root ${PROJECT_SOURCE_DIR}/engine/src)
  if(EMSCRIPTEN)
    file(GLOB sources CONFIGURE_DEPENDS ${root}/*.cpp ${root}/web/*.cpp)
    list(FILTER sources EXCLUDE REGEX ".*/engine/src/http_curl\\.cpp$")
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${root}/*.cpp)
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The SDL backends, with the browser's own (message box, new tab, storage, sound) in a
# browser: there Web Audio plays the sound, not SDL_mixer.
function(quarvo_platform_sources out)
  set(root ${PROJECT_SOURCE_DIR}/platform)
  if(EMSCRIPTEN)
    file(GLOB sources CONFIGURE_DEPENDS ${root}/*.cpp ${root}/web/*.cpp)
    list(FILTER sources EXCLUDE REGEX ".*/platform/MixerAudio\\.cpp$")
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${root}/*.cpp)
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The action log and the proof field: the game writes them, the ranking server reads them.
function(quarvo_proof_format_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/proof/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The game's folders without the two entries (app/main.cpp for the desktop,
# app/WebMain.cpp for the browser), which each build adds itself, and without the replay
# verifier (headless/GameReplay.cpp), which is the ranking server's, not the page's; the
# browser's also without the desktop's command line (app/LaunchOptions.cpp).
function(quarvo_game_sources out)
  set(globs)
  foreach(folder app headless board title ranking game state)
    list(APPEND globs ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  list(FILTER sources EXCLUDE REGEX ".*/app/(main|WebMain)\\.cpp$|.*/headless/GameReplay\\.cpp$")
  if(EMSCRIPTEN)
    # The page has no command line: its options come from its script (app/WebMain.cpp).
    list(FILTER sources EXCLUDE REGEX ".*/app/LaunchOptions\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
