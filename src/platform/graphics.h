// How Qt Quick draws the application's windows: one implementation per platform (linux/,
// macos/), chosen by the build.
#pragma once

namespace plimo::platform {

// Picks the scene graph's backend for every window to come: call once, after the application
// object is made and before the first window. A backend the user set in the environment wins.
void chooseGraphics();

}  // namespace plimo::platform
