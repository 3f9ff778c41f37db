#pragma once
// How tall the main window opens: tall enough for the playlist to show OPEN_PLAYLIST_ROWS rows,
// as far as the screen's free height allows.

namespace vemra::app {

// Rows the playlist shows at the window's opening size and after a skin switch.
inline constexpr int OPEN_PLAYLIST_ROWS = 8;

// The window height for one look at the laid-out window: its `height` now, the `viewport`
// height of its list and the `row` height of the list's rows, and the screen's `available`
// height. Grown by what the viewport lacks for `rows` rows, but not beyond `available`; never
// below `height`, so a window the operator has made taller stays as it is. Unchanged while the
// row height is unknown (0).
int fitted_height(int height, int viewport, int row, int available, int rows = OPEN_PLAYLIST_ROWS);

}  // namespace vemra::app
