# The browser client's 18 built-in files, made at build time:
# - SA.json from the parameter tree (velorin_structure_export),
# - js/dynamic-min.js and js/objectsloader-min.js bundled and minified from
#   the ES modules in web/client/src by Debian's esbuild,
# - the rest from web/client/ and the Debian font packages,
# then gzipped reproducibly into StaticFileData.inc, which StaticFiles.cpp
# includes from the build tree.
find_program(ESBUILD esbuild REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELORIN_DISPLAY_FONT /usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf)
set(VELORIN_ICON_FONT_TTF /usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf)
set(VELORIN_ICON_FONT_WOFF2 /usr/share/fonts-font-awesome/fonts/fontawesome-webfont.woff2)
foreach(font ${VELORIN_DISPLAY_FONT} ${VELORIN_ICON_FONT_TTF} ${VELORIN_ICON_FONT_WOFF2})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: run scripts/setup.sh (fonts-dseg, fonts-font-awesome)")
  endif()
endforeach()

set(client_src ${CMAKE_CURRENT_SOURCE_DIR}/client)
set(client_out ${CMAKE_BINARY_DIR}/web_client)
set(generated_dir ${CMAKE_BINARY_DIR}/generated/web)
file(MAKE_DIRECTORY ${client_out}/js ${generated_dir})

add_executable(velorin_structure_export ${client_src}/build/StructureExport.cpp)
target_link_libraries(velorin_structure_export PRIVATE velorin_pages velorin_params velorin_model)

add_custom_command(OUTPUT ${client_out}/SA.json
  COMMAND velorin_structure_export ${client_out}/SA.json
  DEPENDS velorin_structure_export
  COMMENT "Writing the client's structure file from the parameter tree")

file(GLOB client_modules CONFIGURE_DEPENDS ${client_src}/src/*.js)
set(esbuild_flags --bundle --minify --format=iife --target=es2020 --legal-comments=none --log-level=warning)
add_custom_command(OUTPUT ${client_out}/js/dynamic-min.js
  COMMAND ${ESBUILD} ${client_src}/src/main.js ${esbuild_flags} --outfile=${client_out}/js/dynamic-min.js
  DEPENDS ${client_modules}
  COMMENT "Bundling the browser client")
add_custom_command(OUTPUT ${client_out}/js/objectsloader-min.js
  COMMAND ${ESBUILD} ${client_src}/loader/objectsloader.js ${esbuild_flags} --outfile=${client_out}/js/objectsloader-min.js
  DEPENDS ${client_src}/loader/objectsloader.js
  COMMENT "Bundling the client's loader")

# The edition sheets: the panel's sheet followed by the edition's theme, so
# each is complete on its own (the server may serve the wix sheet in place of
# styles.css).
file(MAKE_DIRECTORY ${client_out}/css)
foreach(edition wix plumo tresk vnk)
  add_custom_command(OUTPUT ${client_out}/css/styles_${edition}.css
    COMMAND ${CMAKE_COMMAND} -E cat ${client_src}/css/styles.css ${client_src}/css/theme_${edition}.css
            > ${client_out}/css/styles_${edition}.css
    DEPENDS ${client_src}/css/styles.css ${client_src}/css/theme_${edition}.css)
endforeach()

set(client_files
  About.html=${client_src}/About.html
  favicon.ico=icon:1c6ea4
  favicon_plumo.ico=icon:7a3fa0
  index.html=${client_src}/index.html
  SA.json=${client_out}/SA.json
  css/styles.css=${client_src}/css/styles.css
  css/styles_wix.css=${client_out}/css/styles_wix.css
  css/styles_plumo.css=${client_out}/css/styles_plumo.css
  css/styles_tresk.css=${client_out}/css/styles_tresk.css
  css/styles_vnk.css=${client_out}/css/styles_vnk.css
  fonts/CursedTimerUlil-Aznm.ttf=${VELORIN_DISPLAY_FONT}
  fonts/fa-solid-900.ttf=${VELORIN_ICON_FONT_TTF}
  fonts/fa-solid-900.woff2=${VELORIN_ICON_FONT_WOFF2}
  images/logo.svg=${client_src}/images/logo.svg
  images/logo_plumo.svg=${client_src}/images/logo_plumo.svg
  images/logo_tresk.svg=${client_src}/images/logo_tresk.svg
  js/dynamic-min.js=${client_out}/js/dynamic-min.js
  js/objectsloader-min.js=${client_out}/js/objectsloader-min.js)
set(client_inputs)
foreach(pair ${client_files})
  string(REGEX REPLACE "^[^=]*=" "" path ${pair})
  if(NOT path MATCHES "^icon:")
    list(APPEND client_inputs ${path})
  endif()
endforeach()

add_custom_command(OUTPUT ${generated_dir}/StaticFileData.inc
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/web_static_table.py
          ${generated_dir}/StaticFileData.inc ${client_files}
  DEPENDS ${client_inputs} ${PROJECT_SOURCE_DIR}/scripts/web_static_table.py
  COMMENT "Embedding the built-in client files")
add_custom_target(velorin_client_files DEPENDS ${generated_dir}/StaticFileData.inc)
add_dependencies(velorin_web velorin_client_files)
target_include_directories(velorin_web SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/generated)
