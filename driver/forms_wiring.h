#pragma once
// Connects the form-package parser to the variable cache, the form browser and the driver's clean-up.

namespace kova::driver {

void ConnectFormParser();

}  // namespace kova::driver
