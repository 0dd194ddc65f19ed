# Installs the library from BUILD into WORK, then builds and runs a user's program against it twice: found by CMake
# and found by pkg-config. usage: cmake -DBUILD=... -DWORK=... -DC_COMPILER=... -P check.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
        message(FATAL_ERROR "${ARGN}\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect_output program)
    run(${program})
    if(NOT output MATCHES "^kolAC AVX \\(z6\\): 0.25 -0.25 -0.5 0.5 1 -1 \n$")
        message(FATAL_ERROR "${program} printed: ${output}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK}/cmake -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK}/cmake)
expect_output(${WORK}/cmake/user)

file(GLOB pc_file ${prefix}/lib*/pkgconfig/kolac.pc)
cmake_path(GET pc_file PARENT_PATH pc_dir)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs kolac)
separate_arguments(flags UNIX_COMMAND "${output}")
cmake_path(GET pc_dir PARENT_PATH lib_dir)
run(${C_COMPILER} -std=c99 -o ${WORK}/user-pc ${CMAKE_CURRENT_LIST_DIR}/user.c ${flags} -Wl,-rpath,${lib_dir})
expect_output(${WORK}/user-pc)
