#include "platform/scheduler/SystemdUnits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>

namespace qelvo::platform::scheduler {

std::string ExecWord(std::string_view word, bool program) {
    std::string out = "\"";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            // A line break would end the line; systemd undoes C escapes inside quotes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
            continue;
        }
        if (c == '%' || (c == '$' && !program))
            out += c;
        else if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

namespace {

// systemd refuses an executable whose path holds a quote, a backslash or a control character
// ("special characters"); such a program is started by sh, as an argument, where anything goes.
constexpr std::array<std::string_view, 3> kTrampoline = {"/bin/sh", "-c", "exec \"$0\" \"$@\""};

bool SystemdStartsDirectly(std::string_view path) {
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == '"' || c == '\'' || c == '\\';
    });
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%%" as one, and "$$" in an argument (the program's path has no variables); any other
// specifier or variable stays as written.
std::string Undouble(const std::string& word, bool program) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        if ((word[i] == '%' || (word[i] == '$' && !program)) && i + 1 < word.size() &&
            word[i + 1] == word[i])
            ++i;
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> ExecWords(std::string_view value) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (!quote && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(Undouble(word, words.empty()));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == quote) {
            quote = 0;
        } else if (!quote && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c != '\\') {
            word += c;
        } else {
            if (++i == value.size())
                return std::nullopt;
            static constexpr std::string_view kFrom = "\\\"'abfnrtvs", kTo = "\\\"'\a\b\f\n\r\t\v ";
            if (const std::size_t simple = kFrom.find(value[i]); simple != std::string_view::npos) {
                word += kTo[simple];
            } else if (value[i] == 'x' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
                       HexDigit(value[i + 2]) >= 0 &&
                       (HexDigit(value[i + 1]) | HexDigit(value[i + 2])) != 0) {
                word += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
                i += 2;
            } else {
                return std::nullopt;
            }
        }
    }
    if (quote)
        return std::nullopt;
    if (inWord)
        words.push_back(Undouble(word, words.empty()));
    return words;
}

std::vector<std::string> ServiceCommand(std::string_view text) {
    constexpr std::string_view kKey = "ExecStart=";
    std::vector<std::string> command;
    bool set = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.starts_with(kKey))
            continue;
        const std::optional<std::vector<std::string>> words = ExecWords(line.substr(kKey.size()));
        if (words && words->empty()) {
            command.clear();  // an empty ExecStart= resets the list
            set = false;
        } else if (!set && words) {
            const bool trampoline =
                words->size() > kTrampoline.size() &&
                std::equal(kTrampoline.begin(), kTrampoline.end(), words->begin());
            command.assign(words->begin() + (trampoline ? kTrampoline.size() : 0), words->end());
            set = true;
        }
    }
    return command;
}

std::string ServiceProgram(std::string_view text) {
    const std::vector<std::string> command = ServiceCommand(text);
    return command.empty() ? std::string() : command.front();
}

std::string ServiceUnit(const std::string& program, const std::vector<std::string>& arguments) {
    std::string exec;
    if (SystemdStartsDirectly(program)) {
        exec = ExecWord(program, true);
    } else {
        for (std::size_t i = 0; i < kTrampoline.size(); ++i)
            exec += ExecWord(kTrampoline[i], i == 0) + " ";
        exec += ExecWord(program);
    }
    for (const std::string& a : arguments)
        exec += " " + ExecWord(a);
    return std::string(kWrittenMark) +
           ": the daily check run of this program; its lines go to the journal\n"
           "# (journalctl --user -u qelvo-check).\n"
           "[Unit]\n"
           "Description=Qelvo check run (the account's daily and weekly tasks)\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           exec +
           "\n"
           "# Stopped at logout or shutdown: not a failed run.\n"
           "SuccessExitStatus=130\n"
           "NoNewPrivileges=yes\n";
}

std::string TimerUnit() {
    return std::string(kWrittenMark) +
           ": the daily check run; the time is in qelvo-check.timer.d.\n"
           "[Unit]\n"
           "Description=Daily Qelvo check run\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=daily\n"
           "RandomizedDelaySec=3h\n"
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

std::string TimeDropIn(int hour, int minute) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    return std::string(kWrittenMark) +
           ": the time of the daily run, a random delay of up to\n"
           "# 30 minutes so that not every installation asks the service at once.\n"
           "[Timer]\n"
           "OnCalendar=\n"
           "OnCalendar=*-*-* " +
           time +
           ":00\n"
           "RandomizedDelaySec=30min\n"
           "Persistent=true\n";
}

std::optional<std::pair<int, int>> DropInTime(std::string_view text) {
    if (!text.starts_with(kWrittenMark))
        return std::nullopt;
    constexpr std::string_view kKey = "\nOnCalendar=*-*-* ";
    const std::size_t at = text.find(kKey);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view time = text.substr(at + kKey.size(), 5);
    if (time.size() != 5 || time[2] != ':')
        return std::nullopt;
    int hour = 0, minute = 0;
    const auto h = std::from_chars(time.data(), time.data() + 2, hour);
    const auto m = std::from_chars(time.data() + 3, time.data() + 5, minute);
    if (h.ptr != time.data() + 2 || m.ptr != time.data() + 5 || hour > 23 || minute > 59)
        return std::nullopt;
    return std::pair{hour, minute};
}

}  // namespace qelvo::platform::scheduler
