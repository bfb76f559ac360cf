#pragma once
// Variables that the machine's owner hands in through the configuration interface ("opt/kova/variables"), set
// before the driver starts: a way to start a machine with chosen settings without rebuilding its variable store.
// Each record is {u32 attributes, GUID, u16 name length in characters, u32 data size, UTF-16 name, data}; a record
// with no data deletes its variable. Without the file nothing happens.

#include <cstddef>

#include "common/bytes.h"
#include "common/result.h"

namespace kova::board {

// The number of variables set, or an error when the file is malformed (records before the fault are set).
Result<size_t> ApplyMachineVariables(ByteView file);
Result<size_t> ApplyMachineVariablesFromFwCfg();

}  // namespace kova::board
