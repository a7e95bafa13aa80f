# Read by CTest as it starts, right after the tests of a folder are added (_zarn_memory_code in
# Targets.cmake), and so each time the suite runs, whatever the memory was at configure time.
#
# CTest leaves unrun a test that asks for more of a resource than its file of resources holds. So a
# test that holds more memory than the tests may hold at once asks for all of it instead: it then
# runs with no other test beside it, since every test asks for some, while the tests that run
# together still ask for no more than that budget.
include_guard(GLOBAL)

# zarn_ask_for_memory(<file of resources> <need> [<test>...])
# Has the tests ask for `need` MiB, or for all that the file, as tools/test-memory writes it,
# allows where that is less. Where there is no such file CTest is given none, and asks nothing.
function(zarn_ask_for_memory file need)
    if(NOT ARGN)
        return()
    endif()
    set(ask ${need})
    if(EXISTS "${file}")
        file(READ "${file}" resources)
        string(JSON budget ERROR_VARIABLE error GET "${resources}" local 0 memory 0 slots)
        if(NOT error AND budget LESS ask)
            set(ask ${budget})
        endif()
    endif()
    # Set once only: CTest adds the groups of each setting to those that the test has.
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS memory:${ask})
endfunction()
