# Language levels, warnings, sanitizers and the compiler cache: the same for every target.

set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_COMPILE_WARNING_AS_ERROR "${ZARN_WARNINGS_AS_ERRORS}")

# Designated initialisers leave out the members whose defaults will do.
add_compile_options(-Wall -Wextra -Wpedantic -Wformat=2 -Wno-missing-field-initializers
    "$<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor;-Woverloaded-virtual;-Wold-style-cast>")

# GCC 12 reports overlaps and overruns that are not there in inlined std::string and std::vector.
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
endif()

# No fused multiply-add: results must not depend on the instructions chosen at run time.
add_compile_options(-ffp-contract=off)

if(ZARN_SANITIZE)
    add_compile_options(-fsanitize=${ZARN_SANITIZE} -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ZARN_SANITIZE})
endif()

# With paths relative to the checkout, several checkouts share one cache.
find_program(ZARN_CCACHE ccache)
if(ZARN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${ZARN_CCACHE})
endif()
