#pragma once
// Connects the engine's confirmations and message boxes to the POST front end's text-mode boxes, which serve while
// no graphical front end runs; the graphical front end puts its own in place while it runs.

namespace kova::driver {

void ConnectDialogs();

}  // namespace kova::driver
