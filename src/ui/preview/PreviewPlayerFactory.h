#pragma once

#include "model/AppState.h"

// The real player of the preview: one libmpv player per current source, on
// the source's frame grid and keyframes. The application installs it as the
// model's AppState::makePlayer; the model itself knows only the Player
// interface, so nothing below the views loads libmpv.
AppState::PlayerFactory previewPlayerFactory();
