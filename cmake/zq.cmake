# Shared build rules: warnings, sanitizers, and one library target per
# source folder with its unit tests beside it.

add_compile_options(-Wall -Wextra -Wpedantic)
# Warnings stop the build in CI and the test script (ZQ_WARNINGS_AS_ERRORS),
# never in a user's plain build, whatever its type and compiler.
if(ZQ_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
# g++ 12 reports false array bounds and string overflows in inlined vector
# code of optimised builds (GCC bugs 105329, 106297); the sanitizer build
# checks real ones at run time.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  # At -O3 it also reports overlapping copies inside std::string's
  # operator+ (GCC bug 105651), in every file that joins strings.
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()

if(ZQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The library's own checks too: an empty optional dereferenced or an
  # index past a container's end stops the run where it happens.
  add_compile_definitions(ZQ_SANITIZED=1 _GLIBCXX_ASSERTIONS)
endif()

# The long fuzz runs instrument everything, not only the harness: every
# library gets libFuzzer's coverage and the sanitizers, so that a memory
# error in the code under test stops the run where it happens. The fuzz
# targets alone link libFuzzer's main.
if(ZQ_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(ZQ_SANITIZED=1 _GLIBCXX_ASSERTIONS)
endif()

# zq_library(<folder> [DEPENDS lib...])
#   Builds every .cpp of the current folder (but tests, fuzz targets and
#   program entry points) into the static library zq_<folder>, and every
#   *_test.cpp into the test program zq_<folder>_tests.
function(zq_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz|_bench|_main)\\.cpp$")
  add_library(zq_${folder} STATIC ${sources})
  target_include_directories(zq_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zq_${folder} PUBLIC ${ARG_DEPENDS})

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests AND ZQ_BUILD_TESTS)
    add_executable(zq_${folder}_tests ${tests})
    target_link_libraries(zq_${folder}_tests PRIVATE zq_${folder} zq_testing
                          ${ARG_TEST_DEPENDS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(zq_${folder}_tests
                         PROPERTIES LABELS unit
                         DISCOVERY_TIMEOUT 120)
  endif()

  # Each *_bench.cpp is one benchmark program bench_<name>, with its own
  # main (BENCHMARK_MAIN() or a main that prints ratios against a peer).
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  if(benches AND ZQ_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
    foreach(bench IN LISTS benches)
      get_filename_component(stem ${bench} NAME_WE)
      string(REGEX REPLACE "_bench$" "" stem ${stem})
      add_executable(bench_${stem} ${bench})
      target_link_libraries(bench_${stem} PRIVATE zq_${folder}
                            ${ARG_TEST_DEPENDS} benchmark::benchmark)
    endforeach()
  endif()
endfunction()

# zq_fuzz_target(<name> SOURCE <file> DEPENDS <libs...>)
#   A libFuzzer entry point. In test builds it is linked with the replay
#   driver and registered as a test (label "fuzz") that runs the seed corpus
#   in fuzz/corpus/<name> and a few seconds of random inputs.
function(zq_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;SECONDS" "DEPENDS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 3)
  endif()
  if(ZQ_LIBFUZZER)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPENDS})
  elseif(ZQ_BUILD_TESTS)
    add_executable(fuzz_${name} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/driver.cpp)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPENDS})
    add_test(NAME fuzz.${name}
             COMMAND fuzz_${name} --seconds=${ARG_SECONDS}
                     ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endfunction()
