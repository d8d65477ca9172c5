# Modules with one deliberate fault of the stereo plug-ins, and the tests that show our hosts'
# tests fail on each (label `faults`): both channels sharing one limiter state, the second
# channel left unprocessed, outputs on other channels' inputs run as if apart, and the stereo
# plug-in answering with the mono plug-in's ports.
# Each faulty module is built from a copy of one product source with one line changed, made at
# configure time; configuration stops if that line is no longer in the source, so that a fault
# cannot quietly stop being one. Native, unsanitized Linux builds only: a few small compiles.

# The faults of the core, which both formats run: name, product source, the text replaced, its
# replacement, separated by "|" (the texts hold no ";", which would split the list).
set(RATEBOUND_STEREO_FAULTS
  "shared_state|core/limiter_control.cpp|slewLimProcessPair(c, states, x, y, n)|(slewLimProcess(c, &states[0], x[0], y[0], n), slewLimProcess(c, &states[0], x[1], y[1], n))"
  "unprocessed_channel|core/limiter_control.cpp|slewLimProcessPair(c, states, x, y, n)|slewLimProcess(c, &states[0], x[0], y[0], n)"
  "unguarded_aliasing|core/limiter_control.cpp|if (outputsOverlapInputs(channels, in, out, frames))|if (outputsOverlapInputs(channels, in, out, 0))"
)

# The copy of `source` with `from` replaced by `to`, as build/faults/<fault>/<file>, in *out.
function(ratebound_faulty_source out fault source from to)
  set(path "${PROJECT_SOURCE_DIR}/${source}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  file(READ "${path}" text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "fault ${fault}: '${from}' is no longer in ${source}: update "
                        "tests/support/stereo_faults.cmake")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  get_filename_component(file "${source}" NAME)
  set(copy "${CMAKE_BINARY_DIR}/faults/${fault}/${file}")
  set(old "")
  if(EXISTS "${copy}")
    file(READ "${copy}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${copy}" "${text}")  # rewritten only when it changed, so nothing rebuilds for nothing
  endif()
  set(${out} "${copy}" PARENT_SCOPE)
endfunction()

# One fault of a list such as RATEBOUND_STEREO_FAULTS ("name|source|from|to"): its name in
# *fault_out, the product source in *source_out and its faulty copy (ratebound_faulty_source) in
# *faulty_out.
function(ratebound_fault_from_line line fault_out source_out faulty_out)
  string(REPLACE "|" ";" parts "${line}")
  list(GET parts 0 fault)
  list(GET parts 1 source)
  list(GET parts 2 from)
  list(GET parts 3 to)
  ratebound_faulty_source(faulty ${fault} ${source} "${from}" "${to}")
  set(${fault_out} "${fault}" PARENT_SCOPE)
  set(${source_out} "${source}" PARENT_SCOPE)
  set(${faulty_out} "${faulty}" PARENT_SCOPE)
endfunction()

# The test fault_<format>_<fault>, labelled `faults` and `label` (the format's tests' label):
# COMMAND run on the faulty module must fail every test of FAILING and pass every test of PASSING
# (the module loads and works but for its fault).
function(ratebound_fault_test format fault label)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "COMMAND;FAILING;PASSING;ENVIRONMENT")
  # A list inside one argument of a test's command would split it: the script takes commas.
  string(REPLACE ";" "," failing "${arg_FAILING}")
  string(REPLACE ";" "," passing "${arg_PASSING}")
  add_test(NAME fault_${format}_${fault}
    COMMAND ${CMAKE_COMMAND} "-DFAILING=${failing}" "-DPASSING=${passing}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/expect_failures.cmake -- ${arg_COMMAND})
  set_tests_properties(fault_${format}_${fault} PROPERTIES
    LABELS "faults;${label}" ENVIRONMENT "${arg_ENVIRONMENT}")
endfunction()
