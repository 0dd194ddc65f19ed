# Compiler settings for every target of this project. They are directory properties, so none reaches a consumer.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

separate_arguments(kolac_flags NATIVE_COMMAND "${KOLAC_ARCH}")

# Every product is rounded before it is added: a fused multiply-add would change the bits of the results.
list(APPEND kolac_flags -ffp-contract=off -fno-math-errno)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # No x87 excess precision, and callers there align the stack to 4 bytes only.
    list(APPEND kolac_flags -mfpmath=sse -mstackrealign)
endif()

# The tables are computed by the compiler.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
    list(APPEND kolac_flags -fconstexpr-steps=1000000000)
else()
    list(APPEND kolac_flags -fconstexpr-ops-limit=1000000000)
endif()

list(APPEND kolac_flags -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wundef -Wvla)
if(KOLAC_WERROR)
    list(APPEND kolac_flags -Werror)
endif()

if(KOLAC_SANITIZERS)
    list(APPEND kolac_flags -fsanitize=${KOLAC_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${KOLAC_SANITIZERS})
endif()

add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${kolac_flags}>")

# Compiles the sources of `target` for a shipped library: hidden by default, and free of the C++ runtime.
function(kolac_library_code target)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-threadsafe-statics;-Wmissing-declarations>")
endfunction()

# Links the shared library `target` against the C runtime alone. On Windows its file is `dll_name`.dll.
macro(kolac_shared_library target dll_name)
    add_library(kolac::${target} ALIAS ${target})
    kolac_library_code(${target})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "" RUNTIME_OUTPUT_NAME ${dll_name})
    else()
        set_target_properties(${target} PROPERTIES
            VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "$ORIGIN")
    endif()
    if(NOT KOLAC_SANITIZERS)
        set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
        target_link_options(${target} PRIVATE LINKER:--no-undefined)
    endif()
endmacro()
