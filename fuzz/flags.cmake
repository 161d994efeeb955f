# The compiler flags of the libFuzzer build (-DTRELLIN_FUZZ=ON), for every library it compiles:
# coverage for libFuzzer and both sanitizers in the layers too, so that a fault found deep in
# util or app code stops the run with the input that caused it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TRELLIN_FUZZ needs clang (libFuzzer): configure with CC=clang-16 CXX=clang++-16")
endif()
if(TRELLIN_SANITIZE)
    message(FATAL_ERROR "TRELLIN_FUZZ brings its own sanitizers: leave TRELLIN_SANITIZE off")
endif()
add_compile_options(
    # libstdc++ 12 offers std::expected only where __cpp_concepts is 202002L, which clang 16
    # does not define although it implements what the header needs.
    -D__cpp_concepts=202002L -Wno-macro-redefined
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
    # As in the g++ sanitizer build: WebKit is built without RTTI.
    -fno-sanitize=vptr
    # Fast enough to search, and a fault's stack still names every frame.
    -O1)
add_link_options(-fsanitize=address,undefined)
