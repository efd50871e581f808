# libFuzzer targets. They are built only in the fuzz configuration (clang, -DZEL_FUZZ=ON, which
# scripts/fuzz sets up in build/fuzz); the normal gcc builds skip them and need no clang.
#   zel_add_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS dir])
# builds the executable fuzz_<name> from sources that define LLVMFuzzerTestOneInput. Its seed
# corpus is the folder fuzz/corpus/<name> beside the calling CMakeLists.txt unless CORPUS names
# another. Each target starts with a fresh machine root and the virtual clock, as tests do.
option(ZEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(ZEL_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)

if(ZEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZEL_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  if(ZEL_SANITIZE)
    message(FATAL_ERROR "ZEL_FUZZ carries its own sanitizers; leave ZEL_SANITIZE off")
  endif()
  # Every library is instrumented for coverage and checked; only the fuzz targets link the
  # fuzzer's main. Clang links the sanitizer runtime into executables only, so the shared
  # libraries leave its symbols to the program and cannot link with --no-undefined here.
  # Warnings are enforced by the gcc builds; clang's extra warnings must not stop a fuzz run.
  # Windows code calls routines (DPCs, dispatch routines) through the documented pointer types
  # while defining them with more specific parameter types, which is sound on this ABI; clang's
  # function-type check is left out, as gcc's sanitizer build has none.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined -Wno-error)
  add_link_options(-fsanitize=address,undefined)
  get_directory_property(link_options LINK_OPTIONS)
  list(REMOVE_ITEM link_options -Wl,--no-undefined)
  set_directory_properties(PROPERTIES LINK_OPTIONS "${link_options}")
  file(WRITE ${ZEL_FUZZ_LIST} "")
  add_custom_target(fuzzers)
  add_library(zelfuzzenv OBJECT ${CMAKE_SOURCE_DIR}/platform/testing/fuzzenv.cpp)
endif()

function(zel_add_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ZEL_FUZZ)
    return()
  endif()
  if(NOT A_CORPUS)
    set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  get_filename_component(corpus ${A_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(t fuzz_${name})
  add_executable(${t} ${A_SOURCES} $<TARGET_OBJECTS:zelfuzzenv>)
  target_include_directories(${t} PRIVATE ${ZEL_PLATFORM_INCLUDE})
  target_link_libraries(${t} PRIVATE ${A_LIBS})
  target_link_options(${t} PRIVATE -fsanitize=fuzzer "LINKER:--export-dynamic-symbol=ZelMachineEnvironment")
  add_dependencies(fuzzers ${t})
  file(APPEND ${ZEL_FUZZ_LIST} "${name}\t${ZEL_BIN_DIR}/${t}\t${corpus}\n")
endfunction()
