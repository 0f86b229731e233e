# zt_read_data_lines(<file> <what> <out>): the lines of a data file of the
# release (CR LF or LF), as a list in <out>; <what> names the file in the
# error for a ';', which a CMake list cannot hold.
function(zt_read_data_lines input what out)
  file(READ "${input}" text)
  if(text MATCHES ";")
    message(FATAL_ERROR "${input}: ';' cannot appear in the ${what}")
  endif()
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
