# QAV_SANITIZE=ON builds the whole tree with AddressSanitizer (LeakSanitizer
# comes with it on Linux) and UndefinedBehaviorSanitizer; `./run check` builds
# such a tree in build-check/ and runs every test in it.
#
# QAV_SANITIZER_ENVIRONMENT holds the settings every test runs with (and the
# programs they start inherit): undefined behaviour stops the program with a
# stack trace, and leaks are reported except those listed in
# tests/sanitizers/lsan.supp (see the comments there).
#
# QAV_FUZZ=ON (clang only) builds the libFuzzer targets of fuzz/; the
# libraries they call are then instrumented for coverage and built with the
# same sanitizers, so a fuzzer stops at the first memory error or undefined
# behaviour.
option(QAV_SANITIZE "Build with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QAV_FUZZ "Build the libFuzzer targets under fuzz/ (clang)" OFF)

set(QAV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(QAV_SANITIZER_ENVIRONMENT "")
set(QAV_ASAN_OPTIONS detect_leaks=1:check_initialization_order=1:strict_init_order=1)
if(QAV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QAV_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(QAV_SANITIZE ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(QAV_SANITIZE)
    add_compile_options(${QAV_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
    set(QAV_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=${QAV_ASAN_OPTIONS}"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()
