# Builds quimble.html: the game's module with its WebAssembly inside (a browser will not fetch
# a .wasm from a file:// page), and the page that draws, listens and sounds for it; and beside
# it quimble-offline.js, the worker that keeps it for offline use where it is served.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The game's blocking waits give the browser its thread back through ASYNCIFY; its ends are
# C++ exceptions, which emcc leaves out unless asked.
target_compile_options(quimble_core PUBLIC -fexceptions)
add_executable(quimble_module src/web_main.cpp src/devices/web/web_device.cpp)
target_link_libraries(quimble_module PRIVATE quimble_core)
target_link_options(quimble_module PRIVATE
  -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sSINGLE_FILE -sMODULARIZE
  -sEXPORT_NAME=createQuimble -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString)

set(QUIMBLE_UNIFONT "/usr/share/unifont/unifont.hex" CACHE FILEPATH
    "GNU Unifont's glyphs in its .hex form (Debian's unifont package)")
file(GLOB QUIMBLE_PAGE_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.js)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/quimble.html ${CMAKE_CURRENT_BINARY_DIR}/quimble-offline.js
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/web/make_page.py
          $<TARGET_FILE:quimble_module> ${CMAKE_CURRENT_BINARY_DIR}/quimble.html
          --unifont ${QUIMBLE_UNIFONT}
  DEPENDS quimble_module web/make_page.py ${QUIMBLE_PAGE_SCRIPTS} web/quimble.html
          src/console/cp437.cpp ${QUIMBLE_UNIFONT}
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  COMMENT "Putting the page together: quimble.html")
add_custom_target(web_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/quimble.html)
