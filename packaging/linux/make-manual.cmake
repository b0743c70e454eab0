# cmake -DQELVO=BINARY -DVERSION=V -DOUT=FILE [-DLANGUAGE=zh_CN] -P make-manual.cmake: the
# manual page qelvo(1) made of `qelvo --help` in that language, shown as it prints.
if(LANGUAGE STREQUAL "zh_CN")
  set(speech LANGUAGE= LC_ALL= LC_MESSAGES= LANG=zh_CN.UTF-8)
else()
  set(speech LANGUAGE=en LC_ALL=C.UTF-8)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${speech} ${QELVO} --help OUTPUT_VARIABLE help
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${QELVO} --help failed: ${status}")
endif()
# roff: a backslash is written \e, and a line must not start with "." or "'".
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
if(LANGUAGE STREQUAL "zh_CN")
  file(WRITE ${OUT} ".TH QELVO 1 \"\" \"qelvo ${VERSION}\" \"用户命令\"
.SH 名称
qelvo \\- 完成 Qelvo 账号的周期性活跃度任务
.SH 描述
在窗口中粘贴账号的会话 cookie 并开始检测；或者用 \\fB\\-\\-check\\fR 不开窗口做同样的检测，
检测的各行写到标准输出。
.PP
.nf
${help}.fi
.SH 会话 COOKIE
在浏览器中登录 Qelvo 网站，打开开发者工具（F12），选择“网络”（Network）选项卡并刷新页面；
选中一个发往 \\fBapi.qelvo.com\\fR 的请求，复制其 \\fBCookie\\fR 请求标头的完整值（所有
\\fIname\\fR=\\fIvalue\\fR）。cookie 过期后，检测以“获取任务进度失败！错误原因：”和服务给出的原因结束，
\\fB\\-\\-check\\fR 的结果代码为 1：请重新登录并复制新的 cookie。
拿到 cookie 的人就能以你的身份登录。
.SH 文件
.TP
.I ~/.config/qelvo/cookie
账号的会话 cookie，由 \\fBqelvo \\-\\-daily\\fR\\ \\fI时:分\\fR
\\fB\\-\\-cookie\\-file\\fR\\ \\fI路径\\fR 保存：一行 UTF-8 文本，只有你能读取（0700 文件夹中的 0600
文件），整体替换；\\fBqelvo \\-\\-daily off\\fR 删除它
.TP
.I ~/.config/systemd/user/qelvo-check.timer.d/daily-time.conf
每日自动运行的时间，由 \\fBqelvo \\-\\-daily\\fR 写入，它同时启用并启动下面的定时器
.TP
.I /usr/lib/systemd/user/qelvo-check.timer
每天运行一次检测（在设定时间后最多 30 分钟内；机器关机时错过的一天会在下次开机时补运行）
.TP
.I /usr/lib/systemd/user/qelvo-check.service
定时器启动的检测，\\fBqelvo \\-\\-check \\-\\-stored\\-cookie \\-\\-scheduled\\fR；它的输出和结果代码在日志中：
\\fBjournalctl \\-\\-user \\-u qelvo\\-check\\fR
.TP
.I ~/.local/state/qelvo/history
每次 \\fB\\-\\-check\\fR 运行一行（最近 100 次）：时间、启动方式、结果代码、前后的活跃度；从不包含 cookie。
\\fBqelvo \\-\\-status\\fR 显示最近 10 次
.SH 示例
.nf
qelvo \\-\\-daily 09:30 \\-\\-cookie\\-file \\-
qelvo \\-\\-status
qelvo \\-\\-check \\-\\-cookie\\-file ~/.config/qelvo/cookie
pass show qelvo | qelvo \\-\\-check \\-\\-cookie\\-file \\-
.fi
")
  return()
endif()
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
