#pragma once
// Connects the conditions, the page walks and the drivers' callbacks to the form-package parser and the variable
// cache.

namespace kova::driver {

void ConnectExpressions();

}  // namespace kova::driver
