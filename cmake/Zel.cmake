# Helpers that build Windows modules, programs and tests.

set(ZEL_PLATFORM_INCLUDE ${CMAKE_SOURCE_DIR}/platform/include)

# Every module carries a generated stub: an ELF constructor that registers the module with the
# loader under its Windows name (with its DllMain, if any) and, when the module has a resource
# script, the image that zelrc compiles from it, placed in the ".zelrsrc" section so that the
# version functions also find it in the file on disk. Editing the script, a header it includes
# or a file it names rebuilds the module.
function(zel_module_stub target winname rcfile)
  set_property(TARGET ${target} PROPERTY ZEL_WINNAME ${winname})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/zelstub)
  set(ZEL_STUB_WINNAME ${winname})
  if(rcfile)
    get_filename_component(rcpath ${rcfile} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(rcdir ${rcpath} DIRECTORY)
    set(ZEL_STUB_HAS_RESOURCES 1)
    set(ZEL_STUB_IMAGE_SOURCE ${dir}/${target}.zelrsrc.inc)
    set(incs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    add_custom_command(
      OUTPUT ${ZEL_STUB_IMAGE_SOURCE}
      COMMAND $<TARGET_FILE:zelrc> --cc ${CMAKE_C_COMPILER} -I ${rcdir} -I ${CMAKE_CURRENT_SOURCE_DIR}
              "$<$<BOOL:${incs}>:-I$<JOIN:${incs},;-I>>" -I ${ZEL_PLATFORM_INCLUDE}
              --depfile ${dir}/${target}.zelrsrc.d -o ${ZEL_STUB_IMAGE_SOURCE} ${rcpath}
      DEPENDS zelrc ${rcpath}
      DEPFILE ${dir}/${target}.zelrsrc.d
      COMMENT "Compiling resources of ${winname}"
      COMMAND_EXPAND_LISTS VERBATIM)
    target_sources(${target} PRIVATE ${ZEL_STUB_IMAGE_SOURCE})
  else()
    set(ZEL_STUB_HAS_RESOURCES 0)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/platform/rc/module_stub.cpp.in ${dir}/${target}.stub.cpp @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.stub.cpp)
  set_source_files_properties(${dir}/${target}.stub.cpp PROPERTIES
    INCLUDE_DIRECTORIES ${ZEL_PLATFORM_INCLUDE})
  # The loader that the stub registers with lives in kernel32.
  if(NOT target STREQUAL "kernel32")
    target_link_libraries(${target} PRIVATE kernel32)
  endif()
endfunction()

# A shared library whose file name is its Windows name ("kernel32.dll", "QCTL32.DLL").
#   zel_add_library(target WINNAME name.dll [RC file.rc] SOURCES ... [LIBS ...])
function(zel_add_library target)
  cmake_parse_arguments(A "" "WINNAME;RC" "SOURCES;LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  string(FIND ${A_WINNAME} "." dot REVERSE)
  string(SUBSTRING ${A_WINNAME} 0 ${dot} base)
  string(SUBSTRING ${A_WINNAME} ${dot} -1 ext)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${ZEL_PLATFORM_INCLUDE}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zelplatform>)
  if(A_INCLUDES)
    target_include_directories(${target} PUBLIC ${A_INCLUDES})
  endif()
  target_link_libraries(${target} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  zel_module_stub(${target} ${A_WINNAME} "${A_RC}")
endfunction()

# A program whose file name is its Windows name ("zeledit.exe"). It starts at WinMain through
# the platform's start-up code, or at its own main when it has one (console tools).
function(zel_add_program target)
  cmake_parse_arguments(A "" "WINNAME;RC" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_WINNAME})
  target_link_libraries(${target} PRIVATE ${A_LIBS} zelwinmain)
  zel_module_stub(${target} ${A_WINNAME} "${A_RC}")
endfunction()

# One test program for each tests/*.cpp of the calling folder, each test case run by ctest in
# its own process, so every case gets a fresh machine root and virtual clock.
#   zel_add_tests(PREFIX name LIBS ... [HELD_OUT stem ...])
# HELD_OUT names test files whose cases are built but held out of the default run.
function(zel_add_tests)
  # SLOW names test programs whose cases move a whole synthesizer bank over the MIDI wire:
  # minutes under the sanitizers, so they get a longer limit than the test command's default.
  cmake_parse_arguments(A "" "PREFIX" "LIBS;HELD_OUT;SLOW" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    set(t ${A_PREFIX}_${stem}_test)
    add_executable(${t} ${source})
    target_link_libraries(${t} PRIVATE zeltestmain ${A_LIBS})
    if(stem IN_LIST A_HELD_OUT)
      # Built and listed, but not run by default: ctest shows them as disabled.
      gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES DISABLED TRUE)
    elseif(stem IN_LIST A_SLOW)
      gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 1800)
    else()
      gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
  endforeach()
endfunction()

# A benchmark program, built as bench/zelbench_<name> in the build folder and added to the
# "benchmarks" target; scripts/bench builds that target and runs every program it finds there.
#   zel_add_bench(name SOURCES ... LIBS ...)
if(NOT TARGET benchmarks)
  add_custom_target(benchmarks)
endif()
function(zel_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  set(t zelbench_${name})
  add_executable(${t} ${A_SOURCES})
  target_link_libraries(${t} PRIVATE ${A_LIBS})
  set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                                        BUILD_RPATH ${ZEL_BIN_DIR})
  add_dependencies(benchmarks ${t})
endfunction()
