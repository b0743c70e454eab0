#include "platform/codepage/Charsets.h"
#include "platform/codepage/Codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qelvo::platform::codepage {

namespace {

constexpr const char* kWide = "UTF-16LE";  // char16_t in memory order on every target we build
// Input bytes handed to iconv at a time: see Converter::Run.
constexpr std::size_t kLargeWindow = 4096;
constexpr std::size_t kSmallWindow = 32;

// An iconv descriptor that closes itself.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    enum class Stop { kDone, kInvalid, kIncomplete };

    // Converts as much of [in, in+left) as it can, appending to `out`. Returns why it stopped;
    // `in` and `left` then point at the offending input.
    Stop Run(const char*& in, std::size_t& left, std::string& out) {
        std::array<char, 16 * 1024> buffer;
        while (true) {
            // The C library finds where a failed character starts by converting its whole
            // input window again, so a bad character costs as much as converting the window.
            // The window shrinks after a bad character and grows back over good text.
            const std::size_t window = std::min(left, window_);
            std::size_t windowLeft = window;
            char* dst = buffer.data();
            std::size_t room = buffer.size();
            char* src = const_cast<char*>(in);  // iconv's signature is not const-correct
            std::size_t rc = iconv(cd_, &src, &windowLeft, &dst, &room);
            int err = errno;
            in = src;
            left -= window - windowLeft;
            out.append(buffer.data(), dst);
            if (rc != static_cast<std::size_t>(-1)) {
                window_ = std::min(window_ * 2, kLargeWindow);
                if (left > 0)
                    continue;
                // Flush any shift state.
                dst = buffer.data();
                room = buffer.size();
                iconv(cd_, nullptr, nullptr, &dst, &room);
                out.append(buffer.data(), dst);
                return Stop::kDone;
            }
            if (err == E2BIG)
                continue;
            // A sequence cut by the window's end is whole in the next window.
            if (err == EINVAL && left > windowLeft)
                continue;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset state before resuming
            window_ = kSmallWindow;
            return err == EINVAL ? Stop::kIncomplete : Stop::kInvalid;
        }
    }

    // Converts all of `input`, appending to `out`: each piece that cannot be converted
    // becomes `replacement` and is passed over (`skip(in, left)` bytes of it, at most what is
    // left); a piece cut short by the end of the input becomes one `replacement` and ends it.
    template <typename Skip>
    void RunAll(std::string_view input, std::string& out, std::string_view replacement, Skip skip) {
        const char* in = input.data();
        std::size_t left = input.size();
        while (true) {
            const Stop stop = Run(in, left, out);
            if (stop == Stop::kDone)
                return;
            out += replacement;
            if (stop == Stop::kIncomplete)
                return;
            const std::size_t n = std::min(skip(in, left), left);
            in += n;
            left -= n;
        }
    }

  private:
    iconv_t cd_;
    std::size_t window_ = kLargeWindow;
};

void AppendUnit(std::string& wide, char16_t unit) {
    wide.push_back(static_cast<char>(unit & 0xFF));
    wide.push_back(static_cast<char>(unit >> 8));
}

// The iconv name of a charset the layer knows.
const char* IconvName(Charset charset) {
    static constexpr std::pair<Charset, const char*> kIconvNames[] = {
        {Charset::kUtf8, "UTF-8"},
        {Charset::kGbk, "GBK"},
        {Charset::kGb18030, "GB18030"},
        {Charset::kBig5, "BIG5"},
        {Charset::kWindows1252, "WINDOWS-1252"},
        {Charset::kUtf16Le, "UTF-16LE"},
        {Charset::kUtf16Be, "UTF-16BE"},
        {Charset::kAscii, "ASCII"},
        {Charset::kLatin1, "ISO-8859-1"},
    };
    for (const auto& [known, iconvName] : kIconvNames) {
        if (charset == known)
            return iconvName;
    }
    return "";
}

}  // namespace

std::optional<std::u16string> Decode(std::string_view bytes, std::string_view charsetName) {
    const std::optional<Charset> charset = CharsetNamed(charsetName);
    if (!charset)
        return std::nullopt;
    Converter conv(kWide, IconvName(*charset));
    if (!conv.ok())
        return std::nullopt;

    // A bad UTF-16 unit is skipped whole: skipping one byte would read every later unit
    // across a unit boundary and garble the rest of the text.
    const std::size_t badUnit =
        *charset == Charset::kUtf16Le || *charset == Charset::kUtf16Be ? 2 : 1;

    std::string replacement;
    AppendUnit(replacement, kReplacement);
    std::string wide;
    wide.reserve(bytes.size() * 2);
    conv.RunAll(bytes, wide, replacement, [badUnit](const char*, std::size_t) { return badUnit; });

    std::u16string out(wide.size() / 2, u'\0');
    std::memcpy(out.data(), wide.data(), out.size() * 2);
    DropLeadingByteOrderMark(*charset, out);
    return out;
}

std::optional<std::string> Encode(std::u16string_view text, std::string_view charsetName) {
    const std::optional<Charset> charset = CharsetNamed(charsetName);
    if (!charset)
        return std::nullopt;
    Converter conv(IconvName(*charset), kWide);
    if (!conv.ok())
        return std::nullopt;

    std::string wide(text.size() * 2, '\0');
    std::memcpy(wide.data(), text.data(), wide.size());
    const std::string question = *charset == Charset::kUtf16Be   ? std::string{'\0', kMissing}
                                 : *charset == Charset::kUtf16Le ? std::string{kMissing, '\0'}
                                                                 : std::string(1, kMissing);

    std::string out;
    out.reserve(text.size() * 2);
    // Skip the whole character: a valid surrogate pair is two units, anything else one.
    conv.RunAll(wide, out, question, [](const char* in, std::size_t left) -> std::size_t {
        if (left >= 4) {
            char16_t hi =
                static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
            char16_t lo =
                static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
            if (IsHighSurrogate(hi) && IsLowSurrogate(lo))
                return 4;
        }
        return 2;
    });
    return out;
}

}  // namespace qelvo::platform::codepage
