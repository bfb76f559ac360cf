#pragma once
// Connects the POST flow to the engine: the front-end and logo-cleared interfaces, the console notifications, the
// text screen, the defaults of the hooks that the engine raises, the boot-screen services and the POST boxes.

namespace kova::driver {

void ConnectPostFlow();

}  // namespace kova::driver
