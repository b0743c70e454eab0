#include "app/daily/LastRunLog.h"

#include "platform/files/PrivateFiles.h"

namespace qelvo::app {

namespace files = platform::files;

namespace {

constexpr std::string_view kCut = "(the rest of the run's lines were cut here)\n";

}  // namespace

std::string LastRunLogPath(const std::string& folder) {
    return folder + "/last-run.log";
}

LastRunLog::LastRunLog(const std::string& folder) : path_(LastRunLogPath(folder)) {
    ok_ = !folder.empty() && files::MakePrivateFolder(folder).ok &&
          files::ReplaceContent(path_, std::string()).ok;
}

void LastRunLog::Line(std::string_view utf8) {
    if (!ok_)
        return;
    std::string line(utf8);
    line += '\n';
    if (bytes_ + line.size() + kCut.size() > kMaxLastRunLogBytes) {
        line = std::string(kCut);
        ok_ = false;  // nothing after the cut
    }
    bytes_ += line.size();
    if (!files::AppendToFile(path_, line).ok)
        ok_ = false;
}

}  // namespace qelvo::app
