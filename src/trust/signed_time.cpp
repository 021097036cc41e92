#include "trust/signed_time.hpp"

#include <chrono>
#include <cstdio>

namespace veyra::trust {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // `width` digits whose value lies in [low, high].
    std::optional<int> field(std::size_t width, int low, int high) {
        if (text_.size() - at_ < width) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const char c = text_[at_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < low || value > high) return std::nullopt;
        at_ += width;
        return value;
    }

    bool take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    bool take_either(char a, char b) { return take(a) || take(b); }

    // At least one digit.
    bool skip_digits() {
        const std::size_t from = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > from;
    }

    [[nodiscard]] bool done() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

int days_in_month(int year, int month) {
    using namespace std::chrono;
    const year_month_day_last last{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                                   std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

}  // namespace

std::optional<std::int64_t> parse_signed_time(std::string_view text) {
    // Far longer than any accepted form with a sensible fraction.
    if (text.size() > 64) return std::nullopt;
    Reader r(text);
    const auto year = r.field(4, 1, 9999);
    if (!year || !r.take('-')) return std::nullopt;
    const auto month = r.field(2, 1, 12);
    if (!month || !r.take('-')) return std::nullopt;
    const auto day = r.field(2, 1, days_in_month(*year, *month));
    if (!day || !r.take_either('T', 't')) return std::nullopt;
    const auto hour = r.field(2, 0, 23);
    if (!hour || !r.take(':')) return std::nullopt;
    const auto minute = r.field(2, 0, 59);
    if (!minute || !r.take(':')) return std::nullopt;
    const auto second = r.field(2, 0, 59);
    if (!second) return std::nullopt;
    if (r.take('.') && !r.skip_digits()) return std::nullopt;

    int offset = 0;  // seconds east of UTC
    if (!r.take_either('Z', 'z')) {
        int sign = 0;
        if (r.take('+')) {
            sign = 1;
        } else if (r.take('-')) {
            sign = -1;
        } else {
            return std::nullopt;
        }
        const auto oh = r.field(2, 0, 23);
        if (!oh || !r.take(':')) return std::nullopt;
        const auto om = r.field(2, 0, 59);
        if (!om) return std::nullopt;
        offset = sign * (*oh * 3600 + *om * 60);
    }
    if (!r.done()) return std::nullopt;

    using namespace std::chrono;
    const sys_days date{year_month_day{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                       std::chrono::day{static_cast<unsigned>(*day)}}};
    const std::int64_t days = date.time_since_epoch().count();
    return days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
}

std::string signed_time_text(std::int64_t seconds) {
    using namespace std::chrono;
    const std::int64_t day_count = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t in_day = seconds - day_count * 86400;
    const year_month_day date{sys_days{days{day_count}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(in_day / 3600), static_cast<int>(in_day % 3600 / 60), static_cast<int>(in_day % 60));
    return text;
}

}  // namespace veyra::trust
