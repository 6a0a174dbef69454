# Paths as systemd reads them in a unit file, for install prefixes with spaces, quotes, "%" or "$".

# One ExecStart= argument: as it is when it holds only plain path bytes (a unit for /usr reads as
# ever); otherwise in double quotes, with backslashes and quotes escaped, "%" doubled (the
# specifier mark) and "$" doubled (the variable mark).
function(tzo_systemd_arg out value)
  if(value MATCHES "^[A-Za-z0-9/._+,:=@~-]+$")
    set(${out} "${value}" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\\" "\\\\" v "${value}")
  string(REPLACE "\"" "\\\"" v "${v}")
  string(REPLACE "%" "%%" v "${v}")
  string(REPLACE "$" "$$" v "${v}")
  set(${out} "\"${v}\"" PARENT_SCOPE)
endfunction()

# A file:// URI of an absolute path for Documentation=: every byte other than letters, digits and
# "/-._~" percent-encoded, then "%" doubled, since systemd resolves specifiers there too.
function(tzo_systemd_file_uri out path)
  string(LENGTH "${path}" n)
  set(uri "file://")
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${path}" ${i} 1 c)
      if(c MATCHES "^[A-Za-z0-9/._~-]$")
        string(APPEND uri "${c}")
      else()
        string(HEX "${c}" hex)
        string(TOUPPER "${hex}" hex)
        string(APPEND uri "%%${hex}")
      endif()
    endforeach()
  endif()
  set(${out} "${uri}" PARENT_SCOPE)
endfunction()
