# The browser build (Emscripten). A program becomes a script, a WebAssembly
# module and a data file that holds the three assets in the program's
# working directory, so the game's code runs unchanged. The game's page is
# web/index.html, put together by tools/build-web.sh; a test program gets
# an Emscripten page made from SHELL.
set(PLIMBO_WEB_ASSET_DIR "" CACHE PATH
    "Where the web build takes its three assets from instead of assets/ (a test's changed copy)")
set(PLIMBO_WEB_CLOSURE_COMPILER "" CACHE FILEPATH
    "The Closure Compiler that minifies the game's script (tools/build-web.sh installs it); none: not minified")

# Emscripten after 3.1.6 (3.1.69 is Debian 13's) tells wasm-ld which C
# functions its JavaScript functions call through a stub library, and
# LLVM 19's wasm-ld reads that only once LTO has compiled the bitcode: a
# system library's function that only JavaScript calls (fileno for
# Emscripten's image and sound loaders, _emscripten_run_callback_on_thread
# for its HTML5 events with threads) would then come as bitcode after LTO,
# and the link fails. Those links take Emscripten's system libraries as
# compiled objects instead (-fno-lto at the link: the game and the SDL
# libraries are still optimised together, as bitcode). Emscripten 3.1.6
# adds what its JavaScript calls before the link, so its links, and the
# page, stay as they are, with LTO over the system libraries too.
set(plimbo_web_link_options)
if(EMSCRIPTEN_VERSION VERSION_GREATER 3.1.6)
  list(APPEND plimbo_web_link_options -fno-lto)
endif()

function(plimbo_web_program target shell)
  set(web "${PROJECT_SOURCE_DIR}/web")
  set(preloads)
  set(assets)
  foreach(asset IN LISTS PLIMBO_ASSET_FILES)
    get_filename_component(asset_name "${asset}" NAME)
    if(PLIMBO_WEB_ASSET_DIR)
      set(asset "${PLIMBO_WEB_ASSET_DIR}/${asset_name}")
    endif()
    list(APPEND assets "${asset}")
    list(APPEND preloads "SHELL:--preload-file ${asset}@/${asset_name}")
  endforeach()
  if(shell)
    set_target_properties(${target} PROPERTIES SUFFIX ".html")
    # Emscripten 3.1.6 crashes while minifying the page of an optimised build.
    target_link_options(${target} PRIVATE "SHELL:--shell-file ${shell}" -sMINIFY_HTML=0)
  else()
    set_target_properties(${target} PROPERTIES SUFFIX ".js")
    # Only the functions that are on the stack at the game's waits are
    # rewritten for Asyncify: main, the frame loop, and the present down to
    # SDL's yield (web/asyncify-only.txt). The list names every function on
    # that path, so it holds whichever of them the optimiser inlines into
    # its caller; the link warns about those it no longer finds. A test
    # program keeps Asyncify everywhere.
    target_link_options(${target} PRIVATE "-sASYNCIFY_ONLY=@${web}/asyncify-only.txt")
    # The Closure Compiler shortens the script's names and drops what the
    # page never calls; the names the page reads from the module's objects
    # stay (web/closure-externs.js). Emscripten finds the compiler in its
    # environment.
    if(PLIMBO_WEB_CLOSURE_COMPILER)
      target_link_options(${target} PRIVATE "SHELL:--closure 1"
                          "--closure-args=--externs=${web}/closure-externs.js")
      set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
                   "${CMAKE_COMMAND} -E env EM_CLOSURE_COMPILER=${PLIMBO_WEB_CLOSURE_COMPILER}")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web}/closure-externs.js)
    endif()
  endif()
  target_link_options(${target} PRIVATE ${plimbo_web_link_options}
    # The frame loop waits 15 ms after each present, as on the desktop;
    # Asyncify turns that wait into a return to the browser, which then
    # shows the frame and runs the loop on.
    -sASYNCIFY
    # SDL's yield after each present, without the browser's 4 ms hold.
    "SHELL:--js-library ${web}/zero_delay_yield.js"
    # main's return value reaches the page, which shows a failed start.
    -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1
    # The game allocates little and rarely: the small allocator will do.
    -sMALLOC=emmalloc
    -sENVIRONMENT=web
    # Emscripten's own SDL port would pull these in; SDL's audio (resumed by
    # a click) and its event callbacks need them. Their names begin with a
    # "$", which CMake cannot pass through to a link command, hence a file.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web}/library-functions.txt"
    ${preloads})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${shell} ${assets} ${web}/library-functions.txt ${web}/zero_delay_yield.js
               ${web}/asyncify-only.txt)
endfunction()

plimbo_web_program(plimbo "")

if(PLIMBO_BUILD_TESTS)
  # The browser tests compare WebGL's drawing with SDL's software renderer
  # by running the desktop's renderer agreement program in the page.
  add_executable(renderer_agreement
    tests/e2e/renderer_agreement.cpp
    tests/support/software_canvas.cpp)
  target_include_directories(renderer_agreement PRIVATE tests)
  target_link_libraries(renderer_agreement PRIVATE plimbo::core)
  plimbo_target_settings(renderer_agreement)
  plimbo_web_program(renderer_agreement "${PROJECT_SOURCE_DIR}/tests/web/agreement_shell.html")
endif()

# The physics suites built with Emscripten and run under Node, on SDL's
# dummy drivers as on the desktop: WebAssembly must give the very floats
# they pin. tools/test-web.sh builds them, with threads, against SDL
# libraries and GoogleTest built for them; CTest runs them with node, the
# toolchain's emulator.
option(PLIMBO_NODE_SUITES "Build the hands, balls and frame loop suites to run under Node" OFF)
if(PLIMBO_NODE_SUITES)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  enable_testing()
  set(support "${PROJECT_SOURCE_DIR}/tests/support")
  add_library(plimbo_node_support STATIC
    ${support}/headless.cpp ${support}/scratch_dir.cpp ${support}/software_canvas.cpp
    ${support}/resident_memory.cpp ${support}/same_bits.cpp)
  target_include_directories(plimbo_node_support PUBLIC "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(plimbo_node_support PUBLIC plimbo::core GTest::gtest)
  # NODERAWFS: the programs see this machine's files, the assets among them.
  target_compile_definitions(plimbo_node_support PUBLIC PLIMBO_TEST_ASSET_DIR="${PROJECT_SOURCE_DIR}/assets")
  plimbo_target_settings(plimbo_node_support)
  set(tests "${PROJECT_SOURCE_DIR}/tests")
  # The three under one target, so that one build links them side by side:
  # the targets named on make's command line are built one after another.
  add_custom_target(node_suites)
  foreach(suite IN ITEMS
      "loop_tests:loop/frame_loop_test.cpp"
      "hands_tests:hands/hand_control_test.cpp,hands/hand_figures_test.cpp"
      "balls_tests:balls/balls_test.cpp,balls/catch_test.cpp,balls/playable_test.cpp")
    string(REPLACE ":" ";" suite "${suite}")
    list(GET suite 0 name)
    list(GET suite 1 sources)
    string(REPLACE "," ";" sources "${sources}")
    list(TRANSFORM sources PREPEND "${tests}/")
    add_executable(${name} ${sources})
    add_dependencies(node_suites ${name})
    target_link_libraries(${name} PRIVATE plimbo_node_support GTest::gtest_main)
    # The module is compiled at once from the file: Emscripten 3.1.6 would
    # otherwise take Node's fetch for a browser's and fetch a file path.
    # SDL's audio thread comes from a pool of workers started beforehand,
    # since a new one would wait for the event loop. Memory shared between
    # threads is slow to grow: it has a fixed size, ample for the suites.
    target_link_options(${name} PRIVATE ${plimbo_web_link_options} -sENVIRONMENT=node,worker -sNODERAWFS=1 -sINITIAL_MEMORY=256MB
                        -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0 -sPTHREAD_POOL_SIZE=2
                        "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/tests/web/node_suites_pre.js")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/tests/web/node_suites_pre.js")
    plimbo_target_settings(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endforeach()
endif()
