# Puts the finished site together (cmake -P, after every link of the game):
#   - the game (quarvo.js, .wasm, .data), the page's script and style, the music and the
#     pictures under names that carry their content's hash ("quarvo.3f9a...c2.wasm"), so
#     a browser may keep them for good and a new build never meets an old file by name;
#   - index.html, sw.js and manifest.webmanifest under their fixed names, filled in with
#     those names, the build's id and the files' sizes;
#   - a gzip and a brotli sibling of every file ("quarvo.<hash>.wasm.br"), made once here
#     so the server only picks one.
# Variables: STAGE (the link's output), WEB_SOURCE (web/), RESOURCES (the game's
# resources: the music comes from there), PICTURES (tools' web pictures), SITE (made anew).
foreach(required STAGE WEB_SOURCE RESOURCES PICTURES SITE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "MakeSite.cmake needs -D${required}=...")
  endif()
endforeach()
find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli REQUIRED)

file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE})
set(HASHED_NAMES "")

# Copies FILE into the site as STEM.<hash>.EXT; its site name goes into OUT_VAR.
function(copy_hashed file stem ext out_var)
  file(SHA256 ${file} hash)
  string(SUBSTRING ${hash} 0 16 hash)
  set(name "${stem}.${hash}${ext}")
  file(COPY_FILE ${file} ${SITE}/${name})
  set(${out_var} ${name} PARENT_SCOPE)
  set(HASHED_NAMES "${HASHED_NAMES}${hash}" PARENT_SCOPE)
endfunction()

function(size_of file out_var)
  file(SIZE ${file} bytes)
  set(${out_var} ${bytes} PARENT_SCOPE)
endfunction()

copy_hashed(${STAGE}/quarvo.js quarvo .js QUARVO_JS)
copy_hashed(${STAGE}/quarvo.wasm quarvo .wasm QUARVO_WASM)
copy_hashed(${STAGE}/quarvo.data quarvo .data QUARVO_DATA)
copy_hashed(${WEB_SOURCE}/loading.js loading .js QUARVO_LOADING_JS)
copy_hashed(${WEB_SOURCE}/howto.js howto .js QUARVO_HOWTO_JS)
copy_hashed(${WEB_SOURCE}/page.css page .css QUARVO_PAGE_CSS)
foreach(picture howto-lift howto-drop howto-merge icon-192 icon-512 icon-maskable-512 apple-touch-icon favicon)
  string(REPLACE "-" "_" variable "QUARVO_${picture}")
  string(TOUPPER ${variable} variable)
  copy_hashed(${PICTURES}/${picture}.png ${picture} .png ${variable})
endforeach()
size_of(${STAGE}/quarvo.js JS_BYTES)
size_of(${STAGE}/quarvo.wasm WASM_BYTES)
size_of(${STAGE}/quarvo.data DATA_BYTES)

# The music is not in quarvo.data: the game starts without it and the page hands it over
# once it has arrived, so the first picture does not wait for the largest files.
file(GLOB music_files ${RESOURCES}/*.mp3)
list(SORT music_files)
set(MUSIC_JSON "")
set(MUSIC_URLS "")
foreach(music ${music_files})
  copy_hashed(${music} music .mp3 site_name)
  size_of(${music} bytes)
  get_filename_component(resource ${music} NAME)
  string(REPLACE "\\" "\\\\" resource "${resource}")
  string(REPLACE "\"" "\\\"" resource "${resource}")
  if(MUSIC_JSON)
    string(APPEND MUSIC_JSON ", ")
    string(APPEND MUSIC_URLS ", ")
  endif()
  string(APPEND MUSIC_JSON "{\"url\": \"${site_name}\", \"bytes\": ${bytes}, \"resource\": \"${resource}\"}")
  string(APPEND MUSIC_URLS "\"${site_name}\"")
endforeach()

string(SHA256 QUARVO_BUILD "${HASHED_NAMES}")
string(SUBSTRING ${QUARVO_BUILD} 0 16 QUARVO_BUILD)
# What the page downloads before the game starts, and after it.
set(QUARVO_SITE_FILES "{\"build\": \"${QUARVO_BUILD}\", \
\"js\": {\"url\": \"${QUARVO_JS}\", \"bytes\": ${JS_BYTES}}, \
\"wasm\": {\"url\": \"${QUARVO_WASM}\", \"bytes\": ${WASM_BYTES}}, \
\"data\": {\"url\": \"${QUARVO_DATA}\", \"bytes\": ${DATA_BYTES}}, \
\"music\": [${MUSIC_JSON}]}")
# What the service worker keeps: the whole build, the page first.
set(QUARVO_CACHED_FILES "\"./\", \"manifest.webmanifest\", \"${QUARVO_LOADING_JS}\", \"${QUARVO_HOWTO_JS}\", \"${QUARVO_PAGE_CSS}\", \
\"${QUARVO_JS}\", \"${QUARVO_WASM}\", \"${QUARVO_DATA}\", \"${QUARVO_HOWTO_LIFT}\", \"${QUARVO_HOWTO_DROP}\", \
\"${QUARVO_HOWTO_MERGE}\", \"${QUARVO_ICON_192}\", \"${QUARVO_ICON_512}\", \"${QUARVO_ICON_MASKABLE_512}\", \
\"${QUARVO_APPLE_TOUCH_ICON}\", \"${QUARVO_FAVICON}\", ${MUSIC_URLS}")

configure_file(${WEB_SOURCE}/index.html ${SITE}/index.html @ONLY)
configure_file(${WEB_SOURCE}/sw.js ${SITE}/sw.js @ONLY)
configure_file(${WEB_SOURCE}/manifest.webmanifest ${SITE}/manifest.webmanifest @ONLY)

file(GLOB site_files ${SITE}/*)
foreach(file ${site_files})
  execute_process(COMMAND ${GZIP} -9 -n -k -f ${file} RESULT_VARIABLE gzip_failed)
  execute_process(COMMAND ${BROTLI} -q 11 -k -f ${file} RESULT_VARIABLE brotli_failed)
  if(gzip_failed OR brotli_failed)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endforeach()
