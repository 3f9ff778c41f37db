#pragma once
#include <QString>

namespace vemra::widgets {

// Whole seconds as "MM:SS"; minutes are not wrapped at 60 and may grow past two digits.
// Negative and non-finite values give "00:00"; huge values are held at the largest count.
QString fmt_time(double sec);

}  // namespace vemra::widgets
