# Installs the build tree into a fresh prefix, checks what landed there, then
# builds the outside project in this folder against the installed package,
# once through find_package(ExprEngine) and once through pkg-config, and runs
# both programs.
#
# Run with cmake -P and these definitions: BUILD_DIR, WORK_DIR (scratch, wiped
# first), CONSUMER_DIR, GENERATOR, MAKE_PROGRAM, CXX_COMPILER, LIBDIR (relative
# library folder), SOURCE_DIR, and EXPECT_EXPRCALC / EXPECT_WORKBENCH (1 when
# the build has those programs).
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR WORK_DIR CONSUMER_DIR GENERATOR CXX_COMPILER LIBDIR SOURCE_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "install_and_build.cmake: ${var} is not set")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(expected_output "14\n4\nn14\nDivision by zero\n")

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run_step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(expected_files
    include/exprengine/engine/expr_engine.h
    include/exprengine/engine/expr_parser.h
    include/exprengine/engine/expr_library.h
    include/exprengine/hashes/variant_hash.h
    include/exprengine/base/variant.h
    ${LIBDIR}/libexpr_base.a
    ${LIBDIR}/libexpr_hashes.a
    ${LIBDIR}/libexpr_engine.a
    ${LIBDIR}/cmake/ExprEngine/ExprEngineConfig.cmake
    ${LIBDIR}/cmake/ExprEngine/ExprEngineConfigVersion.cmake
    ${LIBDIR}/cmake/ExprEngine/ExprEngineTargets.cmake
    ${LIBDIR}/pkgconfig/exprengine.pc)
if(EXPECT_EXPRCALC)
  list(APPEND expected_files bin/exprcalc)
endif()
if(EXPECT_WORKBENCH)
  list(APPEND expected_files bin/workbench share/applications/exprengine-workbench.desktop
       share/icons/hicolor/scalable/apps/exprengine-workbench.svg)
endif()
foreach(f ${expected_files})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The package must not point back into the source or build tree: it has to
# work after those are gone.
file(GLOB package_files ${prefix}/${LIBDIR}/cmake/ExprEngine/*.cmake
     ${prefix}/${LIBDIR}/pkgconfig/exprengine.pc)
foreach(f ${package_files})
  file(READ ${f} content)
  foreach(tree ${SOURCE_DIR} ${BUILD_DIR})
    string(FIND "${content}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${f} refers to ${tree}")
    endif()
  endforeach()
endforeach()

# The outside project, through the CMake package.
set(consumer_build ${WORK_DIR}/consumer)
set(configure_args -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR}
                   -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Debug
                   -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if(MAKE_PROGRAM)
  list(APPEND configure_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run_step("configuring the outside project" ${CMAKE_COMMAND} ${configure_args})
file(STRINGS ${consumer_build}/CMakeCache.txt found_dir REGEX "^ExprEngine_DIR:")
if(NOT found_dir STREQUAL "ExprEngine_DIR:PATH=${prefix}/${LIBDIR}/cmake/ExprEngine")
  message(FATAL_ERROR "find_package(ExprEngine) found the wrong package: ${found_dir}")
endif()
run_step("building the outside project" ${CMAKE_COMMAND} --build ${consumer_build})
run_step("running the outside project" ${consumer_build}/consumer)
if(NOT step_output STREQUAL expected_output)
  message(FATAL_ERROR "outside project printed:\n${step_output}\nexpected:\n${expected_output}")
endif()

# The same program through pkg-config.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  run_step("pkg-config" ${PKG_CONFIG} --cflags --libs exprengine)
  separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
  run_step("compiling with pkg-config flags" ${CXX_COMPILER} -std=c++20
           ${CONSUMER_DIR}/consumer.cpp ${pc_flags} -o ${WORK_DIR}/consumer_pc)
  run_step("running the pkg-config build" ${WORK_DIR}/consumer_pc)
  if(NOT step_output STREQUAL expected_output)
    message(FATAL_ERROR "pkg-config build printed:\n${step_output}\nexpected:\n${expected_output}")
  endif()
else()
  message(STATUS "pkg-config not found; its file was checked for installation only")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
