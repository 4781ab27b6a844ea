# Turns the icon manifest into the catalogue's number-to-picture table, so
# that nothing is parsed when the library runs:
#   cmake -DMANIFEST=<manifest.tsv> -DOUTPUT=<IconTable.inc> -P IconTable.cmake
#
# The manifest has one line per picture: number, file name, key (usually
# empty) and source, separated by tabs; lines starting with '#' are comments.
# The numbers must run 1, 2, 3, ... without a gap: stored alert rules refer to
# pictures by number, so a manifest that breaks the sequence fails the build
# instead of shifting a single number.
cmake_minimum_required(VERSION 3.16) # empty list elements (a key left empty) count

file(READ "${MANIFEST}" content)
string(REPLACE "\r" "" content "${content}")
# Semicolons would split the CMake lists below; they come back at the end.
string(REPLACE ";" "@SEMICOLON@" content "${content}")
string(REPLACE "\n" ";" lines "${content}")

set(entries "")
set(expected 1)
set(lineNumber 0)
foreach(line IN LISTS lines)
    math(EXPR lineNumber "${lineNumber} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields fieldCount)
    if(fieldCount LESS 3)
        message(FATAL_ERROR "${MANIFEST}:${lineNumber}: expected number, file, key and source: ${line}")
    endif()
    list(GET fields 0 number)
    list(GET fields 1 picture)
    list(GET fields 2 key)
    if(NOT number MATCHES "^[0-9]+$" OR picture STREQUAL "")
        message(FATAL_ERROR "${MANIFEST}:${lineNumber}: not a picture line: ${line}")
    endif()
    math(EXPR number "${number}")
    if(NOT number EQUAL expected)
        message(FATAL_ERROR "${MANIFEST}:${lineNumber}: picture ${number} where ${expected} is due")
    endif()
    foreach(text picture key)
        string(REPLACE "@SEMICOLON@" ";" ${text} "${${text}}")
        string(REPLACE "\\" "\\\\" ${text} "${${text}}")
        string(REPLACE "\"" "\\\"" ${text} "${${text}}")
    endforeach()
    string(APPEND entries "    {\":/qav/icons/${picture}\", \"${key}\"}, // ${number}\n")
    math(EXPR expected "${expected} + 1")
endforeach()

string(CONCAT text
    "// Made from the icon manifest by IconTable.cmake at build time.\n"
    "// Picture n of the catalogue is entry n - 1.\n"
    "const IconTableEntry IconTable[] = {\n" "${entries}" "};\n")
# Written only when it changed, so that a touched manifest rebuilds nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
    if(previous STREQUAL text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
