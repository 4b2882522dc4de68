# The browser build (Emscripten). A program becomes a page made from SHELL,
# a script, a WebAssembly module and a data file that holds the three assets
# in the program's working directory, so the game's code runs unchanged.
function(plimbo_web_page target shell)
  set(web "${PROJECT_SOURCE_DIR}/web")
  set_target_properties(${target} PROPERTIES SUFFIX ".html")
  set(preloads)
  foreach(asset IN LISTS PLIMBO_ASSET_FILES)
    get_filename_component(asset_name "${asset}" NAME)
    list(APPEND preloads "SHELL:--preload-file ${asset}@/${asset_name}")
  endforeach()
  target_link_options(${target} PRIVATE
    # The frame loop waits 15 ms after each present, as on the desktop;
    # Asyncify turns that wait into a return to the browser, which then
    # shows the frame and runs the loop on.
    -sASYNCIFY
    # SDL's yield after each present, without the browser's 4 ms hold.
    "SHELL:--js-library ${web}/zero_delay_yield.js"
    # main's return value reaches the page, which shows a failed start.
    -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1
    "SHELL:--shell-file ${shell}"
    # Emscripten 3.1.6 crashes while minifying the page of an optimised build.
    -sMINIFY_HTML=0
    # Emscripten's own SDL port would pull these in; SDL's audio (resumed by
    # a click) and its event callbacks need them. Their names begin with a
    # "$", which CMake cannot pass through to a link command, hence a file.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web}/library-functions.txt"
    ${preloads})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${shell} ${PLIMBO_ASSET_FILES} ${web}/library-functions.txt ${web}/zero_delay_yield.js)
endfunction()

plimbo_web_page(plimbo "${PROJECT_SOURCE_DIR}/web/shell.html")

if(PLIMBO_BUILD_TESTS)
  # The browser tests compare WebGL's drawing with SDL's software renderer
  # by running the desktop's renderer agreement program in the page.
  add_executable(renderer_agreement
    tests/e2e/renderer_agreement.cpp
    tests/support/software_canvas.cpp)
  target_include_directories(renderer_agreement PRIVATE tests)
  target_link_libraries(renderer_agreement PRIVATE plimbo::core)
  plimbo_target_settings(renderer_agreement)
  plimbo_web_page(renderer_agreement "${PROJECT_SOURCE_DIR}/tests/web/agreement_shell.html")
endif()
