#pragma once

#include <QString>
#include <optional>
#include <utility>

class AppState;
class QWidget;

// QUENBY_TESTVIEW="zoom,start": after a launch restore, the main window is
// brought out of full screen, sized to 1180 × 792 and centred, and the
// timeline is zoomed with the view starting at the given second (both as the
// model clamps them), so that screenshots of different runs match.
namespace testview {

// The two numbers of the value: split at ",", empty pieces dropped, blanks
// and tabs trimmed, pieces that are no number dropped; none unless exactly
// two remain.
std::optional<std::pair<double, double>> parse(const QString& value);

// The window the script sizes: among the visible windows that are no panel
// and whose title lacks "设置", the largest; on equal areas the earlier one.
QWidget* targetWindow();

// Hands the model the script, which reads QUENBY_TESTVIEW when it runs.
void install(AppState& state);

} // namespace testview
