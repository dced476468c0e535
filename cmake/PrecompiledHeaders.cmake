# Precompiled headers of the heavy headers that are not the project's own: the
# standard library and JSON everywhere, GoogleTest in the tests, GTK and the
# web engine where a layer may see them. Each of them is otherwise parsed
# again by every unity batch and by every source the syntax pass
# (scripts/check-alone) compiles on its own, where that parse was half of a
# source's time. Every build of a target uses its precompiled header, with
# or without unity batches, so a source compiles alone exactly as a plain
# build compiles it. The project's own headers are never precompiled: a
# source that forgets one of them still fails on its own.
#
# A group of targets whose layers see the same headers shares one precompiled
# header, made by a target of one empty source, so that a build makes five of
# them rather than one a target. GCC takes a precompiled header made with other
# macro definitions when they do not touch it; other compilers refuse it, so
# with them every target makes its own.
option(TWK_PCH "Precompile the standard library, JSON, GoogleTest, GTK and engine headers" ON)

set(TWK_PCH_base
    <algorithm> <atomic> <chrono> <cstddef> <cstdint> <filesystem> <fstream> <functional> <map> <memory>
    <mutex> <optional> <set> <string> <string_view> <thread> <utility> <variant> <vector>
    <nlohmann/json.hpp>)
set(TWK_PCH_base_LINK nlohmann_json::nlohmann_json)
# The view runtime's GTK backend sees the toolkit, not the engine.
set(TWK_PCH_gtk ${TWK_PCH_base} <gtk/gtk.h>)
set(TWK_PCH_gtk_LINK nlohmann_json::nlohmann_json PkgConfig::TWK_GTK4)
set(TWK_PCH_web ${TWK_PCH_gtk} <webkit/webkit.h>)
set(TWK_PCH_web_LINK nlohmann_json::nlohmann_json PkgConfig::TWK_GTK)
set(TWK_PCH_test ${TWK_PCH_base} <gtest/gtest.h> <gmock/gmock.h>)
set(TWK_PCH_test_LINK nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
set(TWK_PCH_web_test ${TWK_PCH_web} <gtest/gtest.h> <gmock/gmock.h>)
set(TWK_PCH_web_test_LINK nlohmann_json::nlohmann_json PkgConfig::TWK_GTK GTest::gtest GTest::gmock)

# twk_pch_group(<group>): the target that makes the precompiled header of
# <group> (base, gtk, web, test, web_test), where the packages its headers
# come from are known.
function(twk_pch_group group)
  if(NOT TWK_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(maker twk_pch_${group})
  set(empty ${CMAKE_BINARY_DIR}/${maker}.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "")
  endif()
  add_library(${maker} OBJECT ${empty})
  set_target_properties(${maker} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${maker} PRIVATE ${TWK_PCH_${group}_LINK})
  target_precompile_headers(${maker} PRIVATE ${TWK_PCH_${group}})
endfunction()

# twk_precompile(<target> <group>): <target> compiles with the precompiled
# header of <group>.
function(twk_precompile target group)
  if(NOT TWK_PCH)
    return()
  endif()
  if(TARGET twk_pch_${group})
    target_precompile_headers(${target} REUSE_FROM twk_pch_${group})
  else()
    target_precompile_headers(${target} PRIVATE ${TWK_PCH_${group}})
  endif()
endfunction()
