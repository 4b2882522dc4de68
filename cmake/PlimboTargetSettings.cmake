# Settings every target of the project carries: warnings, and the float rules
# that keep the hand and ball physics bit-identical on every compiler and CPU.
function(plimbo_target_settings target)
  if(PLIMBO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${PLIMBO_SANITIZE} -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${PLIMBO_SANITIZE})
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(PLIMBO_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    # Every float operation must round on its own: no fused multiply-add...
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
    # The clone's path must not reach the binaries (__FILE__, the debug
    # information, and so the build ID that stays after stripping): the
    # same commit builds the same bytes in any folder.
    target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
    # ...and no 80-bit x87 intermediates on 32-bit x86. Emscripten calls
    # itself x86, but WebAssembly's floats are IEEE single and double only.
    if(NOT EMSCRIPTEN AND (CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$"
       OR (CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 4)))
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 /fp:strict)
    if(PLIMBO_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  endif()
endfunction()
