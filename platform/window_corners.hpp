#pragma once
// Window corner preference. On Windows 11 the desktop window manager rounds or squares a
// window's corners on request; Linux desktops offer no such per-window setting, so the wish is
// only recorded (the window manager keeps its own corners). Never touches a window itself.
#include <cstdint>
#include <optional>

namespace vemra::platform {

// Values of the Windows corner preference attribute.
enum class Corners : std::int32_t { system = 0, square = 1, round = 2 };

// Records the wish for the native window `window_id`; returns quietly, never fails.
// Any thread.
void set_window_corners(std::uintptr_t window_id, Corners wish) noexcept;

// The last wish recorded for `window_id`, if any. Any thread.
std::optional<Corners> window_corners(std::uintptr_t window_id);

// Drops the record of a window that is gone. Any thread.
void forget_window_corners(std::uintptr_t window_id) noexcept;

}  // namespace vemra::platform
