# Dependencies come from Debian's packages, built or staged by scripts/setup.sh.

# SDL 2 (built for MinGW from Debian's source package).
set(SDL2_PREFIX ${LUMARO_DEPS_DIR}/sdl2)
add_library(SDL2::SDL2 SHARED IMPORTED GLOBAL)
set_target_properties(SDL2::SDL2 PROPERTIES
  IMPORTED_LOCATION ${SDL2_PREFIX}/bin/SDL2.dll
  IMPORTED_IMPLIB ${SDL2_PREFIX}/lib/libSDL2.dll.a
  INTERFACE_INCLUDE_DIRECTORIES "${SDL2_PREFIX}/include;${SDL2_PREFIX}/include/SDL2")
add_library(SDL2::SDL2main STATIC IMPORTED GLOBAL)
set_target_properties(SDL2::SDL2main PROPERTIES IMPORTED_LOCATION ${SDL2_PREFIX}/lib/libSDL2main.a)

# Dear ImGui (Debian's source package), compiled as small libraries of ours.
# Launcher code compiles against the headers only; each program picks a build:
# `imgui` for the shipped programs, `imgui_testhooks` (with ImGui's item hooks
# on) for the headless window tests.
set(IMGUI_DIR ${LUMARO_DEPS_DIR}/imgui)
add_library(imgui_headers INTERFACE)
target_include_directories(imgui_headers SYSTEM INTERFACE ${IMGUI_DIR} ${IMGUI_DIR}/backends ${IMGUI_DIR}/misc/cpp)
target_link_libraries(imgui_headers INTERFACE SDL2::SDL2)
set(IMGUI_SOURCES
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/imgui_demo.cpp
  ${IMGUI_DIR}/backends/imgui_impl_sdl2.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
  ${IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp)
add_library(imgui STATIC ${IMGUI_SOURCES})
target_link_libraries(imgui PUBLIC imgui_headers opengl32)
target_compile_options(imgui PRIVATE -w)
add_library(imgui_testhooks STATIC ${IMGUI_SOURCES})
target_link_libraries(imgui_testhooks PUBLIC imgui_headers opengl32)
target_compile_definitions(imgui_testhooks PUBLIC IMGUI_ENABLE_TEST_ENGINE)
# ImGui's asserts stay on in the window tests, whatever the build type.
target_compile_options(imgui_testhooks PRIVATE -w -UNDEBUG)

# Header-only packages (stb, nlohmann-json), staged so only they are visible.
add_library(lumaro_thirdparty_headers INTERFACE)
target_include_directories(lumaro_thirdparty_headers SYSTEM INTERFACE ${LUMARO_DEPS_DIR}/include)

# GoogleTest from /usr/src/googletest, built with this toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
