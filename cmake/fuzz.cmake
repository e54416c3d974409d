# libFuzzer targets, each run briefly as a CTest test (label "fuzz").
#
#   rxwi_add_fuzz_test(<test name>
#       TARGET <executable> SOURCES <file>... [INCLUDES <dir>...] [LIBRARIES <lib>...]
#       SEEDS <folder of committed seed inputs>)
#
# The product sources a target checks are listed again in SOURCES, so that they carry the
# fuzzer's coverage instrumentation and the address and undefined-behaviour sanitizers.
# A run reads the committed seeds first (every crash found is kept there as a regression
# case), writes new inputs only to a corpus in the build tree, and lasts RXWI_FUZZ_SECONDS;
# bench/fuzz configures a tree with a longer time. Crash inputs land in fuzz_artifacts/ of
# the build tree.

include_guard(GLOBAL)

set(RXWI_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz test runs")
set(RXWI_FUZZ_ARTIFACTS ${CMAKE_BINARY_DIR}/fuzz_artifacts)

function(rxwi_add_fuzz_test name)
    cmake_parse_arguments(PARSE_ARGV 1 fuzz "" "TARGET;SEEDS" "SOURCES;INCLUDES;LIBRARIES")
    if(NOT fuzz_TARGET OR NOT fuzz_SOURCES OR NOT fuzz_SEEDS)
        message(FATAL_ERROR "rxwi_add_fuzz_test(${name}): TARGET, SOURCES and SEEDS are needed")
    endif()

    add_executable(${fuzz_TARGET} ${fuzz_SOURCES})
    target_include_directories(${fuzz_TARGET} PRIVATE ${fuzz_INCLUDES})
    target_compile_options(${fuzz_TARGET}
        PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_options(${fuzz_TARGET} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${fuzz_TARGET} PRIVATE ${fuzz_LIBRARIES})

    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${fuzz_TARGET}_corpus)
    file(MAKE_DIRECTORY ${corpus} ${RXWI_FUZZ_ARTIFACTS})
    add_test(NAME ${name}
        COMMAND ${fuzz_TARGET} -max_total_time=${RXWI_FUZZ_SECONDS} -timeout=10 -max_len=4096
                -artifact_prefix=${RXWI_FUZZ_ARTIFACTS}/${fuzz_TARGET}-
                ${corpus} ${fuzz_SEEDS})
    math(EXPR limit "${RXWI_FUZZ_SECONDS} + 120")
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
