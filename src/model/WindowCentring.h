#pragma once

class QWidget;

// Centres a top-level window's frame (decorations included) on the available
// area of its screen. The model's layout reset and the shell's window
// placement both put windows back this way.
void centreWindowOnScreen(QWidget* window);
