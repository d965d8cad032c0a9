#include "platform/graphics.h"

namespace plimo::platform {

// Metal is always there and drawn by the graphics processor: Qt's default stays.
void chooseGraphics() {}

}  // namespace plimo::platform
