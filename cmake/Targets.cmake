# One folder is one target, made of the sources in it and named after its path:
#
#   src/codec/pixel/       zarn_codec_pixel          zarn_add_library()
#   tests/codec/pixel/     tests_codec_pixel         zarn_add_tests()
#   tests/support/klv/     tests_support_klv         zarn_add_test_support()
#   bench/codec/           bench_codec               zarn_add_benchmark()
#   fuzz/telemetry/        fuzz_telemetry            zarn_add_fuzzer()
#
# So a folder's CMakeLists.txt says only what the folder depends on.

# Sets `target` and `sources` for the current folder.
macro(_zarn_describe_folder)
    file(RELATIVE_PATH target ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "^src/" "zarn/" target ${target})
    string(REPLACE "/" "_" target ${target})
    file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h)
endmacro()

# Adds every folder below the current one that has a CMakeLists.txt.
function(zarn_add_subdirectories)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS */CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        if(NOT folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()

# zarn_add_library([DEPENDS <our targets>...] [USES <outside libraries>...])
function(zarn_add_library)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "DEPENDS;USES")
    _zarn_describe_folder()
    add_library(${target} STATIC ${sources})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${arg_DEPENDS} PRIVATE ${arg_USES})
endfunction()

# zarn_add_test_support([DEPENDS <targets>...] [USES <outside libraries>...])
# A library for tests and benchmarks, included as "support/...".
function(zarn_add_test_support)
    zarn_add_library(${ARGN})
    _zarn_describe_folder()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/tests)
endfunction()

# The figure of this build among `figures`, given for release, asan and tsan in that order.
function(_zarn_figure_of_build figures out)
    if(ZARN_SANITIZE MATCHES thread)
        list(GET figures 2 figure)
    elseif(ZARN_SANITIZE MATCHES address)
        list(GET figures 1 figure)
    else()
        list(GET figures 0 figure)
    endif()
    set(${out} ${figure} PARENT_SCOPE)
endfunction()

# What a test holds at most, in MiB summed over its processes, under this build: `needs` gives it
# for each build, as measured with 15 processors. The encoders start threads by the processor, and
# a thread costs the thread sanitizer some MiB: the heaviest test held 7342, 7642 and 8024 MiB on
# 4, 8 and 15 processors. So each processor beyond 15 is taken to add 1 % to it.
function(_zarn_test_memory needs out)
    _zarn_figure_of_build("${needs}" need)
    cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
    if(processors GREATER 15)
        math(EXPR need "${need} * (85 + ${processors}) / 100")
    endif()
    set(${out} ${need} PARENT_SCOPE)
endfunction()

# Has CTest read `code` as it starts, right after the tests that this folder has added so far;
# `name` names its file in the build tree.
function(_zarn_add_test_code name code)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}.cmake)
    file(GENERATE OUTPUT ${file} CONTENT "${code}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# The code with which CTest, as it starts, has `tests` ask for the `need` MiB that each holds at
# most, or for all the memory that the tests may hold at once where that is less, so that they run
# alone (cmake/TestMemory.cmake). `tests` is code that CTest expands to their names. That budget is
# read from memory.json in the build tree, which `make test` writes and the test presets give CTest.
function(_zarn_memory_code need tests out)
    set(${out} "include([==[${PROJECT_SOURCE_DIR}/cmake/TestMemory.cmake]==])
zarn_ask_for_memory([==[${PROJECT_BINARY_DIR}/memory.json]==] ${need} ${tests})\n" PARENT_SCOPE)
endfunction()

# `words` as arguments of CMake code, each whole.
function(_zarn_quote words out)
    set(quoted "")
    foreach(word IN LISTS words)
        string(APPEND quoted " [==[${word}]==]")
    endforeach()
    set(${out} ${quoted} PARENT_SCOPE)
endfunction()

# zarn_add_test(<name> COMMAND <program or target> [<argument>...]
#               [MEMORY <release> <asan> <tsan>] [PROPERTIES <property> <value>...])
# A test that is a program of its own rather than a GoogleTest case; MEMORY as zarn_add_tests()
# says. CTest adds it as it starts, as it does the discovered tests, so that it too asks for memory
# by what is free then; so give its properties here, not to set_tests_properties().
function(zarn_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMMAND;MEMORY;PROPERTIES")
    if(NOT arg_MEMORY)
        set(arg_MEMORY ${ZARN_TEST_MEMORY})
    endif()
    _zarn_test_memory("${arg_MEMORY}" need)
    list(POP_FRONT arg_COMMAND program)
    if(TARGET ${program})
        set(program $<TARGET_FILE:${program}>)
    endif()
    list(PREPEND arg_COMMAND ${program})
    list(PREPEND arg_PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    _zarn_quote("${name}" test)
    _zarn_quote("${arg_COMMAND}" command)
    _zarn_quote("${arg_PROPERTIES}" properties)
    _zarn_memory_code(${need} "${test}" memory)
    _zarn_add_test_code(${name} "add_test(${test}${command})
set_tests_properties(${test} PROPERTIES${properties})
${memory}")
endfunction()

# Discovers the tests of `target` that `filter` selects, each holding `needs` at most and, where
# `seconds` gives figures, taking that long. `group` tells apart the discoveries of one target.
function(_zarn_discover_tests target group label filter needs seconds)
    _zarn_test_memory("${needs}" need)
    set(properties LABELS ${label})
    if(seconds)
        _zarn_figure_of_build("${seconds}" cost)
        list(APPEND properties COST ${cost})
    endif()
    set(tests ${target}_${group})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        TEST_FILTER ${filter} TEST_LIST ${tests} PROPERTIES ${properties})
    _zarn_memory_code(${need} "\${${tests}}" memory)
    _zarn_add_test_code(${tests}_memory "${memory}")
endfunction()

# zarn_add_tests([THREADED] DEPENDS <targets>... [MEMORY <release> <asan> <tsan>]
#                [TESTS <gtest filter> [MEMORY <release> <asan> <tsan>]
#                                      [SECONDS <release> <asan> <tsan>]]...)
# THREADED tests also run under the thread sanitizer. MEMORY is what each test holds at most, in
# MiB summed over its processes, under each build. TESTS says more of the tests that a filter such
# as "Suite.*:Other/*" selects, and a test takes the first TESTS that selects it: MEMORY, where
# they hold more than the rest, and SECONDS, where they take so long that the suite would wait on
# them if they started late. CTest starts the tests that take longest first once it has timed a
# run of them; SECONDS has it start these first from the beginning, as measured with 15
# processors. `make test` runs no more tests at once than the memory free at its start can hold
# (tools/test-memory), and a test that holds more than that on its own.
function(zarn_add_tests)
    set(options ${ARGN})
    set(groups "")
    list(FIND options TESTS first_group)
    if(first_group GREATER_EQUAL 0)
        list(SUBLIST options ${first_group} -1 groups)
        list(SUBLIST options 0 ${first_group} options)
    endif()
    cmake_parse_arguments(arg "THREADED" "" "DEPENDS;MEMORY" ${options})
    _zarn_describe_folder()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${arg_DEPENDS} tests_main)
    target_compile_options(${target} PRIVATE -O1) # a third of the compile time of -O3
    set(label unthreaded)
    if(arg_THREADED)
        set(label threaded)
        add_dependencies(threaded_tests ${target})
    endif()
    if(NOT arg_MEMORY)
        set(arg_MEMORY ${ZARN_TEST_MEMORY})
    endif()
    set(taken "")
    while(groups)
        list(POP_FRONT groups word filter)
        if(NOT word STREQUAL TESTS OR NOT filter)
            message(FATAL_ERROR "zarn_add_tests: TESTS <gtest filter> expected before ${word}")
        endif()
        set(needs ${arg_MEMORY})
        set(seconds "")
        while(groups)
            list(GET groups 0 word)
            if(NOT word MATCHES "^(MEMORY|SECONDS)$")
                break()
            endif()
            list(POP_FRONT groups word release asan tsan)
            if(word STREQUAL MEMORY)
                set(needs ${release} ${asan} ${tsan})
            else()
                set(seconds ${release} ${asan} ${tsan})
            endif()
        endwhile()
        list(LENGTH taken group)
        list(JOIN taken : earlier)
        _zarn_discover_tests(${target} ${group} ${label} "${filter}-${earlier}" "${needs}"
            "${seconds}")
        list(APPEND taken ${filter})
    endwhile()
    list(LENGTH taken group)
    list(JOIN taken : earlier)
    _zarn_discover_tests(${target} ${group} ${label} "*-${earlier}" "${arg_MEMORY}" "")
endfunction()

# zarn_add_benchmark(DEPENDS <targets>...)
function(zarn_add_benchmark)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "DEPENDS")
    _zarn_describe_folder()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${arg_DEPENDS} bench_harness)
    add_dependencies(benchmarks ${target})
endfunction()

# zarn_add_fuzzer(DEPENDS <targets>...)
function(zarn_add_fuzzer)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "DEPENDS")
    _zarn_describe_folder()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${arg_DEPENDS} fuzz_harness)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${target})
endfunction()
