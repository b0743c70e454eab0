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
.SH THE SESSION COOKIE
Log in to the Qelvo website in your browser, open its developer tools (F12), choose the
Network tab and reload the page; pick a request to \\fBapi.qelvo.com\\fR and copy the whole
value of its \\fBCookie\\fR request header (every \\fIname\\fR=\\fIvalue\\fR pair). When the
cookie has expired, the run ends with the line \\(lq获取任务进度失败！错误原因：\\(rq and the
service's reason, and \\fB\\-\\-check\\fR with status 1: log in again and copy a fresh one.
Whoever has the cookie is logged in as you.
.SH FILES
.TP
.I ~/.config/qelvo/cookie
the account's session cookie, stored by \\fBqelvo \\-\\-daily\\fR\\ \\fIHH:MM\\fR
\\fB\\-\\-cookie\\-file\\fR\\ \\fIPATH\\fR: one line of UTF-8 text, readable by you alone (0600 in a
0700 folder), replaced whole; \\fBqelvo \\-\\-daily off\\fR removes it
.TP
.I ~/.config/systemd/user/qelvo-check.timer.d/daily-time.conf
the time of the daily run, written by \\fBqelvo \\-\\-daily\\fR, which also enables and starts
the timer below
.TP
.I /usr/lib/systemd/user/qelvo-check.timer
runs the check once a day (up to 30 minutes after the time; a day missed while the machine
was off is made up when it next starts)
.TP
.I /usr/lib/systemd/user/qelvo-check.service
the check the timer starts, \\fBqelvo \\-\\-check \\-\\-stored\\-cookie \\-\\-scheduled\\fR; its
lines and its exit status are in the journal:
\\fBjournalctl \\-\\-user \\-u qelvo\\-check\\fR
.TP
.I ~/.local/state/qelvo/history
one line for each \\fB\\-\\-check\\fR run (the last 100): when, how it was started, its status,
the activity before and after; never the cookie. \\fBqelvo \\-\\-status\\fR shows the last 10
.SH EXAMPLES
.nf
qelvo \\-\\-daily 09:30 \\-\\-cookie\\-file \\-
qelvo \\-\\-status
qelvo \\-\\-check \\-\\-cookie\\-file ~/.config/qelvo/cookie
pass show qelvo | qelvo \\-\\-check \\-\\-cookie\\-file \\-
.fi
")
