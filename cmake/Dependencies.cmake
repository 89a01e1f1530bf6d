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

# Dear ImGui (Debian's source package), compiled as a small library of ours.
set(IMGUI_DIR ${LUMARO_DEPS_DIR}/imgui)
add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/imgui_demo.cpp
  ${IMGUI_DIR}/backends/imgui_impl_sdl2.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
  ${IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends ${IMGUI_DIR}/misc/cpp)
target_link_libraries(imgui PUBLIC SDL2::SDL2 opengl32)
target_compile_options(imgui PRIVATE -w)

# Header-only packages (stb, nlohmann-json), staged so only they are visible.
add_library(lumaro_thirdparty_headers INTERFACE)
target_include_directories(lumaro_thirdparty_headers SYSTEM INTERFACE ${LUMARO_DEPS_DIR}/include)

# GoogleTest from /usr/src/googletest, built with this toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
