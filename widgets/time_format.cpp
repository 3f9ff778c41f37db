#include "widgets/time_format.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vemra::widgets {

QString fmt_time(double sec) {
    if (!std::isfinite(sec) || sec <= 0.0) return QStringLiteral("00:00");
    // 2^63 as a double: anything at or above it would overflow the cast.
    constexpr double limit = 9223372036854775808.0;
    const std::int64_t s = sec >= limit ? std::numeric_limits<std::int64_t>::max()
                                        : static_cast<std::int64_t>(std::trunc(sec));
    return QStringLiteral("%1:%2")
        .arg(static_cast<qlonglong>(s / 60), 2, 10, QLatin1Char('0'))
        .arg(static_cast<qlonglong>(s % 60), 2, 10, QLatin1Char('0'));
}

}  // namespace vemra::widgets
