# Installs the engine into a fresh prefix, checks what landed there, then
# builds the outside project in this folder against the installed package,
# once through find_package(ExprEngine) and once through pkg-config, and runs
# its programs: each must print what the .txt file of its name holds.
#
# Run with cmake -P and these definitions: WORK_DIR (scratch, wiped first),
# CONSUMER_DIR, SOURCE_DIR, GENERATOR, MAKE_PROGRAM, CXX_COMPILER, LIBDIR
# (relative library folder), and either
#   BUILD_DIR, EXPECT_EXPRCALC, EXPECT_WORKBENCH: install that build tree
#     (static libraries; EXPECT_* are 1 when the build has those programs), or
#   SHARED=1: first configure and build SOURCE_DIR as shared libraries, with
#     the one switch for a library-only build, and install that.
cmake_minimum_required(VERSION 3.25)

foreach(var WORK_DIR CONSUMER_DIR GENERATOR CXX_COMPILER LIBDIR SOURCE_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "install_and_build.cmake: ${var} is not set")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# Runs a program and compares what it prints with CONSUMER_DIR/<name>.txt.
function(run_and_compare what program name)
  run_step("${what}" ${program})
  file(READ ${CONSUMER_DIR}/${name}.txt expected)
  if(NOT step_output STREQUAL expected)
    message(FATAL_ERROR "${what} printed:\n${step_output}\nexpected:\n${expected}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(generator_args -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
if(MAKE_PROGRAM)
  list(APPEND generator_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()

if(SHARED)
  set(BUILD_DIR ${WORK_DIR}/build)
  run_step("configuring the shared build" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR}
           ${generator_args} -DCMAKE_BUILD_TYPE=Release -DEXPR_LIBRARY_ONLY=ON
           -DBUILD_SHARED_LIBS=ON)
  # The libraries alone first: installing what was built works without the
  # programs, and installs no program.
  run_step("building the libraries alone" ${CMAKE_COMMAND} --build ${BUILD_DIR} -j 2
           --target expr_engine)
  run_step("cmake --install of the libraries alone" ${CMAKE_COMMAND} --install ${BUILD_DIR}
           --prefix ${WORK_DIR}/prefix-libraries)
  if(NOT EXISTS ${WORK_DIR}/prefix-libraries/${LIBDIR}/libexpr_engine.so.1 OR
     EXISTS ${WORK_DIR}/prefix-libraries/bin/exprcalc)
    message(FATAL_ERROR "the install of the libraries alone is not the libraries alone")
  endif()
  run_step("building the shared build" ${CMAKE_COMMAND} --build ${BUILD_DIR} -j 2)
  set(EXPECT_EXPRCALC 1)
  set(EXPECT_WORKBENCH 0)
endif()
run_step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The libraries of the kind built, and nothing of the other kind.
set(expected_files
    ${LIBDIR}/cmake/ExprEngine/ExprEngineConfig.cmake
    ${LIBDIR}/cmake/ExprEngine/ExprEngineConfigVersion.cmake
    ${LIBDIR}/cmake/ExprEngine/ExprEngineTargets.cmake
    ${LIBDIR}/pkgconfig/exprengine.pc)
foreach(layer base hashes engine)
  if(SHARED)
    list(APPEND expected_files ${LIBDIR}/libexpr_${layer}.so ${LIBDIR}/libexpr_${layer}.so.1)
    set(absent ${LIBDIR}/libexpr_${layer}.a)
  else()
    list(APPEND expected_files ${LIBDIR}/libexpr_${layer}.a)
    set(absent ${LIBDIR}/libexpr_${layer}.so)
  endif()
  if(EXISTS ${prefix}/${absent})
    message(FATAL_ERROR "installed, but not built for this kind of library: ${absent}")
  endif()
endforeach()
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
# A consumer compiling with pkg-config's flags alone gets the language level
# the headers need.
file(STRINGS ${libdir}/pkgconfig/exprengine.pc cflags REGEX "^Cflags:")
if(NOT cflags MATCHES "-std=c\\+\\+20")
  message(FATAL_ERROR "pkg-config's Cflags lack -std=c++20: ${cflags}")
endif()

# Exactly the public headers: the engine's own internals stay in its tree.
file(GLOB_RECURSE installed_headers RELATIVE ${prefix}/include/exprengine
     ${prefix}/include/exprengine/*)
list(SORT installed_headers)
set(public_headers
    base/exception.h base/variant.h
    engine/diagnostics.h engine/expr_engine.h engine/expr_library.h engine/expr_parser.h)
if(NOT installed_headers STREQUAL public_headers)
  message(FATAL_ERROR "installed headers:\n  ${installed_headers}\nexpected:\n  ${public_headers}")
endif()
# Each one compiles on its own from the installed tree: none leans on a
# header that stays behind in the source tree.
foreach(header ${public_headers})
  file(WRITE ${WORK_DIR}/alone.cpp "#include \"${header}\"\n")
  run_step("compiling ${header} alone" ${CXX_COMPILER} -std=c++20 -fsyntax-only
           -I${prefix}/include/exprengine ${WORK_DIR}/alone.cpp)
endforeach()

# The package must not point back into the source or build tree: it has to
# work after those are gone.
file(GLOB package_files ${libdir}/cmake/ExprEngine/*.cmake ${libdir}/pkgconfig/exprengine.pc)
foreach(f ${package_files})
  file(READ ${f} content)
  foreach(tree ${SOURCE_DIR} ${BUILD_DIR})
    string(FIND "${content}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${f} refers to ${tree}")
    endif()
  endforeach()
endforeach()

if(EXPECT_EXPRCALC)
  run_step("running the installed exprcalc" ${prefix}/bin/exprcalc "sqrt(16) + 1")
  if(NOT step_output STREQUAL "5\n")
    message(FATAL_ERROR "installed exprcalc printed: ${step_output}")
  endif()
endif()

# The outside project, through the CMake package.
set(consumer_build ${WORK_DIR}/consumer)
run_step("configuring the outside project" ${CMAKE_COMMAND} -S ${CONSUMER_DIR}
         -B ${consumer_build} ${generator_args} -DCMAKE_BUILD_TYPE=Debug
         -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
file(STRINGS ${consumer_build}/CMakeCache.txt found_dir REGEX "^ExprEngine_DIR:")
if(NOT found_dir STREQUAL "ExprEngine_DIR:PATH=${libdir}/cmake/ExprEngine")
  message(FATAL_ERROR "find_package(ExprEngine) found the wrong package: ${found_dir}")
endif()
run_step("building the outside project" ${CMAKE_COMMAND} --build ${consumer_build})
run_and_compare("the outside project" ${consumer_build}/consumer consumer)
run_and_compare("the outside project's plugin" ${consumer_build}/plugin_host plugin_host)
if(SHARED)
  find_program(READELF readelf)
  if(READELF)
    run_step("readelf" ${READELF} -d ${consumer_build}/consumer)
    if(NOT step_output MATCHES "NEEDED[^\n]*libexpr_engine\\.so\\.1\\]")
      message(FATAL_ERROR "the outside project did not link the shared engine:\n${step_output}")
    endif()
  endif()
endif()

# The same programs through pkg-config; the shared object is linked with the
# flags a plugin build uses.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  run_step("pkg-config" ${PKG_CONFIG} --cflags --libs exprengine)
  separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
  set(rpath -Wl,-rpath,${libdir} -Wl,-rpath,${WORK_DIR})
  run_step("compiling with pkg-config flags" ${CXX_COMPILER} -std=c++20
           ${CONSUMER_DIR}/consumer.cpp ${pc_flags} ${rpath} -o ${WORK_DIR}/consumer_pc)
  run_and_compare("the pkg-config build" ${WORK_DIR}/consumer_pc consumer)
  run_step("linking a shared object with pkg-config flags" ${CXX_COMPILER} -std=c++20 -shared
           -fPIC ${CONSUMER_DIR}/plugin.cpp ${pc_flags} ${rpath} -o ${WORK_DIR}/libplugin.so)
  run_step("compiling the plugin's host" ${CXX_COMPILER} -std=c++20
           ${CONSUMER_DIR}/plugin_host.cpp -L${WORK_DIR} -lplugin ${rpath}
           -o ${WORK_DIR}/plugin_host_pc)
  run_and_compare("the pkg-config plugin" ${WORK_DIR}/plugin_host_pc plugin_host)
else()
  message(STATUS "pkg-config not found; its file was checked for installation only")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
