# cmake -DQELVO=BINARY -DVERSION=V -DOUT=FILE -P make-manual.cmake: the manual page qelvo(1)
# made of `qelvo --help`, shown as it prints.
execute_process(COMMAND ${QELVO} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${QELVO} --help failed: ${status}")
endif()
# roff: a backslash is written \e, and a line must not start with "." or "'".
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE ${OUT} ".TH QELVO 1 \"\" \"qelvo ${VERSION}\" \"User Commands\"
.SH NAME
qelvo \\- complete the recurring activity tasks of a Qelvo account
.SH DESCRIPTION
A window in which the account's session cookie is pasted and a check run started; or, with
\\fB\\-\\-check\\fR, the same check run without a window, its lines on standard output.
.PP
.nf
${help}.fi
.SH FILES
.TP
.I /usr/lib/systemd/user/qelvo-check.timer
runs \\fBqelvo \\-\\-check \\-\\-cookie\\-file ~/.config/qelvo/cookie\\fR once a day:
\\fBsystemctl \\-\\-user enable \\-\\-now qelvo\\-check.timer\\fR
")
