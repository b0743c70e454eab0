#!/usr/bin/python3
"""The check run as a small script with `requests` would make it: the reference that
`qelvo --check` is measured against. Same requests, same pauses, same lines.

    reference_check.py BASE_URL COOKIE_FILE
"""
import sys
import time

import requests

USER_AGENT = ("Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/50.0.2661.87 Safari/537.36")


def main():
    base, cookie_file = sys.argv[1], sys.argv[2]
    with open(cookie_file, encoding="utf-8") as f:
        cookie = f.read().strip()
    headers = {"User-Agent": USER_AGENT, "Cookie": cookie}
    task_list = base + "/api/user/active/taskList"
    page_view = base + "/api/user/active/pv?productCode=v6&pageType=2"

    def line(text):
        print(">>> " + text, flush=True)

    def view():
        requests.get(page_view, headers=headers, timeout=30)

    answer = requests.post(task_list, headers=headers, timeout=30).json()
    if str(answer.get("code")) != "2000":
        line("获取任务进度失败！错误原因：" + str(answer.get("message")))
        return 1
    d = answer["data"]
    line(f"获取任务进度成功，当前活跃度：{d['totalActivePoint']}，正在检测任务完成情况")
    for flag, text, views in (("dailyApplication", "【访问1次应用管理页】未完成，正在访问。", 1),
                              ("dailyReport1", "【访问报表页1次】未完成，正在访问。", 1),
                              ("dailyReport2", "【访问报表页3次】未完成，正在访问。", 2),
                              ("dailyReport3", "【访问报表页5次】未完成，正在访问。", 2)):
        if d[flag] is False:
            line(text)
            for _ in range(views):
                view()
            time.sleep(1)
    if d["weekReport30"] is False:
        line(f"【累计访问报表页30次】未完成，本周完成{d['weekReportPages']}次，开始访问。")
        done = int(d["weekReportPages"])
        for _ in range(30 if done < 0 else max(0, 30 - done)):
            view()
            time.sleep(1)
    for flag, text in (("weekLogin", f"【累计登录5天】未完成，本周登录{d['loginDays']}天。"),
                       ("weekTask30", f"【完成30个每日任务】未完成，本周完成{d['dayTaskCount']}次。"),
                       ("weekTaskAll", "【完成全部周任务】未完成。")):
        if d[flag] is False:
            line(text)
            time.sleep(1)
    total = requests.post(task_list, headers=headers, timeout=30).json()["data"]["totalActivePoint"]
    line(f"检测完成，当前活跃度：{total}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
