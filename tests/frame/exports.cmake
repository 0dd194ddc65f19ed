# Fails if the shared library (an ELF shared object or a DLL) exports other names than the list of exported names,
# keeps writable data, or needs more than the C runtime.
cmake_minimum_required(VERSION 3.25)
# usage: cmake -DLIBRARY=... -DNAMES=... -DNM=... -DOBJDUMP=... -P exports.cmake
file(STRINGS ${NAMES} lines REGEX "^[a-z0-9]+ ")
set(listed "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[a-z0-9]+ " "" name "${line}")
    list(APPEND listed ${name})
endforeach()
list(LENGTH listed count)
if(NOT count EQUAL 214)
    message(FATAL_ERROR "the list holds ${count} names")
endif()

# Each format gives the exported names, the writable data of ours and the libraries needed, which one set of checks
# then reads.
if(LIBRARY MATCHES "\\.dll$")
    # A DLL: its export table holds the names, its import tables the DLLs it needs.
    execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n((\t\\[ *[0-9]+\\] [^\n]+\n)+)" table "${headers}")
    # (Brackets are taken out first: CMake does not split a list inside them.)
    string(REGEX REPLACE "\t\\[ *[0-9]+\\] " "" table "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[^\n]+" exported "${table}")

    # Writable data of ours has a name in namespace kolac or with the exports' prefixes; the rest of the writable
    # sections belongs to the C runtime's start-up. objdump -t numbers the sections from 1.
    execute_process(COMMAND ${OBJDUMP} -h ${LIBRARY} OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL " *[0-9]+ [.A-Za-z_$]+ [^\n]+\n[^\n]+" sections "${sections}")
    set(writable "")
    foreach(section IN LISTS sections)
        string(REGEX MATCH "^ *[0-9]+" index "${section}")
        if(section MATCHES "ALLOC" AND NOT section MATCHES "READONLY")
            math(EXPR number "${index} + 1")
            list(APPEND writable ${number})
        endif()
    endforeach()
    execute_process(COMMAND ${OBJDUMP} -t ${LIBRARY} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" table "${table}")
    set(data "")
    foreach(entry IN LISTS table)
        if(entry MATCHES "\\(sec +([0-9]+)\\).* (_+(ZN5kolac|kols|kolac)[^ ]*)$" AND CMAKE_MATCH_1 IN_LIST writable)
            list(APPEND data ${CMAKE_MATCH_2})
        endif()
    endforeach()

    string(REGEX MATCHALL "DLL Name: [^\n]+" needed "${headers}")
    list(TRANSFORM needed REPLACE "DLL Name: " "")
    list(TRANSFORM needed TOLOWER)
    set(runtime "^(kernel32|msvcrt|kolcore-[0-9.]+)\\.dll$")
else()
    execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" symbols "${symbols}")
    list(TRANSFORM symbols REPLACE "^[0-9a-f]* *[A-Za-z] " "" OUTPUT_VARIABLE exported)

    # The writable data, less the C runtime's start-up words.
    execute_process(COMMAND ${OBJDUMP} -t ${LIBRARY} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" table "${table}")
    set(data "")
    foreach(entry IN LISTS table)
        if(entry MATCHES " O \\.(data|bss)\t[0-9a-f]+ +(.+)$")
            set(name ${CMAKE_MATCH_2})
            if(NOT name MATCHES "^completed\\.0$|^__dso_handle$|^__TMC_END__$")
                list(APPEND data ${name})
            endif()
        endif()
    endforeach()

    execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
    list(TRANSFORM needed REPLACE "NEEDED +" "")
    set(runtime "^(libc|libm|libkolcore)\\.so\\.[0-9]+$")
endif()

# Exactly the listed names,
foreach(name IN LISTS exported)
    if(NOT name IN_LIST listed)
        message(FATAL_ERROR "exports ${name}, which is not in the list")
    endif()
endforeach()
list(LENGTH exported exportedCount)
if(NOT exportedCount EQUAL count)
    message(FATAL_ERROR "exports ${exportedCount} names, not ${count}")
endif()

# no writable data of its own but the load hook's flag,
foreach(name IN LISTS data)
    if(NOT name MATCHES "hasExpectedFeatures")
        message(FATAL_ERROR "writable data: ${name}")
    endif()
endforeach()

# and no library but the C runtime and the companion library.
foreach(library IN LISTS needed)
    if(NOT library MATCHES "${runtime}")
        message(FATAL_ERROR "needs ${library}")
    endif()
endforeach()
