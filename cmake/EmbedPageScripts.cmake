# cmake -DOUT=<header> -DSCRIPTS=<a.js;b.js> -P EmbedPageScripts.cmake
#
# Writes <header> with each script as a raw string constant named after its
# file: BridgeWorld.js becomes kBridgeWorldSource. The scripts the adapter
# adds to pages live in files of their own, so that they can be read, checked
# and tried alone; the build reads them in unchanged.
set(delimiter "TWKJS")
set(text "// Generated from the page scripts by cmake/EmbedPageScripts.cmake: do not edit.\n#pragma once\n\nnamespace twk::platform::desktop::page_scripts {\n\n")
foreach(script IN LISTS SCRIPTS)
  get_filename_component(stem "${script}" NAME_WE)
  file(READ "${script}" body)
  string(FIND "${body}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} holds the raw string's end \")${delimiter}\"")
  endif()
  string(APPEND text "inline constexpr const char* k${stem}Source = R\"${delimiter}(${body})${delimiter}\";\n\n")
endforeach()
string(APPEND text "}  // namespace twk::platform::desktop::page_scripts\n")
# Rewritten only when it changes, so that an unchanged script rebuilds nothing.
set(temporary "${OUT}.new")
file(WRITE "${temporary}" "${text}")
file(COPY_FILE "${temporary}" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${temporary}")
