#pragma once

namespace vemra::skins {

// Integer division rounded towards minus infinity (-3 / 2 gives -2), for centring boxes
// that may be wider than their widget.
constexpr int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace vemra::skins
