# Installs the build into a fresh prefix, builds examples/member-panel
# against it, and runs the panel's journey under Xvfb against the reference
# services; then checks every step's line, every picture and what the
# services stored.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX_FLAGS=...
#         -DCHECKER=... -DSERVICES=... -DXVFB_RUN=... -DFLOCK=...
# The panel trusts the development CA that the installed package names.
#         -P journey.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../script_helpers.cmake)
require_variables(journey.cmake BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR CHECKER SERVICES XVFB_RUN
  FLOCK)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(flags "-Wall -Wextra -Wpedantic -Werror ${CXX_FLAGS}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/member-panel -B ${WORK_DIR}/panel -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/panel)

set(journey ${WORK_DIR}/journey)
set(home ${WORK_DIR}/home)
file(MAKE_DIRECTORY ${home})
run(${CHECKER} seed ${journey}/services)

# Without a display, --help still answers and the panel says what it needs.
execute_process(COMMAND env -i PATH=$ENV{PATH} HOME=${home} ${WORK_DIR}/panel/member-panel --help
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT out MATCHES "usage: member-panel")
  message(FATAL_ERROR "member-panel --help without a display (${result}):\n${out}\n${err}")
endif()
execute_process(COMMAND env -i PATH=$ENV{PATH} HOME=${home} ${WORK_DIR}/panel/member-panel
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(result EQUAL 0 OR NOT err MATCHES "xvfb-run -a")
  message(FATAL_ERROR "member-panel without a display (${result}):\n${out}\n${err}")
endif()

# The journey's folder is given relative to the working folder, as a user
# types it. A clean environment with a home of its own: WebKit keeps caches named
# after the program under the home's cache and data folders, and the
# library stores the QQ picture in the data folder. As measured on Debian 12
# (as root, no GPU), WebKitGTK needs no sandbox, compositing or GL settings
# under Xvfb; the pictures take the page from WebKit's own rendering, so
# nothing waits for the compositor either. The web processes are not built
# with sanitizers and ignore their options. The port lock (on the folder /tmp)
# is the one every user of the development settings' fixed ports takes.
execute_process(
  COMMAND env -i PATH=$ENV{PATH} HOME=${home} XDG_CONFIG_HOME=${home}/config
    XDG_DATA_HOME=${home}/data XDG_CACHE_HOME=${home}/cache
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ${FLOCK} /tmp
    ${XVFB_RUN} -a ${WORK_DIR}/panel/member-panel --journey journey --services ${SERVICES}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 400)
message(STATUS "journey:\n${out}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the journey failed (${result}):\n${out}\n${err}")
endif()

# Every step, in order, reached its state.
set(steps start check-email register wrong-password recover-password sign-in sign-out qq-sign-in
  payment weixin-sign-in feedback services-restart bad-input)
string(REGEX MATCHALL "step [0-9][0-9] [a-z-]+: ok" reached "${out}")
set(expected "")
set(number 0)
foreach(step ${steps})
  math(EXPR number "${number} + 1")
  if(number LESS 10)
    set(number "0${number}")
  endif()
  list(APPEND expected "step ${number} ${step}: ok")
endforeach()
if(NOT reached STREQUAL expected)
  message(FATAL_ERROR "steps reached:\n${reached}\nexpected:\n${expected}")
endif()
list(LENGTH steps count)
if(NOT out MATCHES "journey: ${count} steps passed")
  message(FATAL_ERROR "the journey did not end with all ${count} steps:\n${out}")
endif()
# What the lines say the window showed.
foreach(shown "rewards: Lucky Lin - VIP 12 months" "signed in with QQ; Name: Orvu user; picture downloaded"
    "Membership: user type 2, until" "signed in with WeChat; Name: Wei; default picture")
  string(FIND "${out}" "${shown}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the journey's lines do not show \"${shown}\":\n${out}")
  endif()
endforeach()

run(${CHECKER} verify ${journey})
