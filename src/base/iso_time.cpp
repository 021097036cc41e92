#include "base/iso_time.hpp"

#include <cstdint>

namespace veyra::iso_time {

namespace {

// A cursor over the text that reads fixed-width ASCII fields; any mismatch fails the whole read.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    [[nodiscard]] bool done() const { return pos_ == s_.size(); }
    bool take(char c) {
        if (done() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // Exactly `width` digits as a number within [lo, hi].
    std::optional<int> field(int width, int lo, int hi) {
        if (s_.size() - pos_ < static_cast<std::size_t>(width)) return std::nullopt;
        int v = 0;
        for (int i = 0; i < width; ++i) {
            const char c = s_[pos_ + static_cast<std::size_t>(i)];
            if (!is_digit(c)) return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v < lo || v > hi) return std::nullopt;
        pos_ += static_cast<std::size_t>(width);
        return v;
    }
    // One or more digits after a decimal sign, as microseconds (digits beyond the sixth dropped).
    std::optional<int> fraction_us() {
        int us = 0;
        int digits = 0;
        while (!done() && is_digit(s_[pos_])) {
            if (digits < 6) us = us * 10 + (s_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        if (digits == 0) return std::nullopt;
        for (int i = digits; i < 6; ++i)
            us *= 10;
        return us;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}

// The offset after a time, in seconds east of UTC: "Z", or a sign with hh:mm; leniently also hh
// and hhmm.
std::optional<int> read_offset(Reader& r, Form form) {
    if (r.take('Z') || r.take('z')) return 0;
    int sign = 0;
    if (r.take('+')) {
        sign = 1;
    } else if (r.take('-')) {
        sign = -1;
    } else {
        return std::nullopt;
    }
    const auto hh = r.field(2, 0, 23);
    if (!hh) return std::nullopt;
    int mm = 0;
    if (form == Form::zoned || !r.done()) {
        const bool colon = r.take(':');
        if (form == Form::zoned && !colon) return std::nullopt;
        const auto m = r.field(2, 0, 59);
        if (!m) return std::nullopt;
        mm = *m;
    }
    return sign * (*hh * 3600 + mm * 60);
}

}  // namespace

std::optional<Instant> parse(std::string_view text, Form form) {
    const bool lenient = form == Form::lenient;
    if (text.empty() || text.size() > ISO_MAX_LEN) return std::nullopt;
    Reader r(text);
    const auto year = r.field(4, 1, 9999);
    if (!year || !r.take('-')) return std::nullopt;
    const auto month = r.field(2, 1, 12);
    if (!month || !r.take('-')) return std::nullopt;
    const auto day = r.field(2, 1, days_in_month(*year, *month));
    if (!day) return std::nullopt;

    int hh = 0;
    int mm = 0;
    int ss = 0;
    int us = 0;
    int offset = 0;
    if (!lenient || !r.done()) {
        if (!(r.take('T') || r.take('t') || (lenient && r.take(' ')))) return std::nullopt;
        const auto h = r.field(2, 0, 23);
        if (!h || !r.take(':')) return std::nullopt;
        const auto m = r.field(2, 0, 59);
        if (!m) return std::nullopt;
        hh = *h;
        mm = *m;
        const bool has_seconds = r.take(':');
        if (!has_seconds && !lenient) return std::nullopt;
        if (has_seconds) {
            const auto s = r.field(2, 0, 59);
            if (!s) return std::nullopt;
            ss = *s;
            if (r.take('.') || (lenient && r.take(','))) {
                const auto f = r.fraction_us();
                if (!f) return std::nullopt;
                us = *f;
            }
        }
        if (!lenient || !r.done()) {
            const auto o = read_offset(r, form);
            if (!o || !r.done()) return std::nullopt;
            offset = *o;
        }
    }

    using namespace std::chrono;
    const sys_days date{year_month_day{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                       std::chrono::day{static_cast<unsigned>(*day)}}};
    // The wall-clock time at `offset` east of UTC is that much later than the same moment in UTC.
    return Instant{date} + hours{hh} + minutes{mm} + seconds{ss} + microseconds{us} - seconds{offset};
}

}  // namespace veyra::iso_time
