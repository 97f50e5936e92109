#pragma once

// Puts the main window (the first visible titled window) back to its default
// content size of 1120 x 700, out of full screen and centred on its screen.
// With QUENBY_DEV set to "1" it first writes "RESIZEWIN title=<title>
// frame=<w>x<h>" to standard error, the frame measured before the change.
// Without such a window it does nothing. Main thread only.
void resetMainWindowLayout();
