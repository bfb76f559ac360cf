#pragma once
// The board's own information services: the processor and memory record, the hardware monitor with its sensors,
// one voltage reader for each voltage of the memory forms, the memory slots' SPD reader, the processor's brand
// string, the chipset-bridge record, the memory-profile service and the platform status bytes. The readings move
// as a real board's would: each follows a slow wave around its level, one step for each second of the board's
// timer. A test can pin a reading, change the record, and step the clock itself.

#include <cstdint>

#include "platform/board/board_information.h"
#include "platform/efi/hii_package.h"

namespace kova::board {

// Installs the services and publishes "SIBoardItemControl", which says what the setup pages show on this board.
Status InstallBoardInformation();
void UninstallBoardInformation();
// Puts the processor's name and the installed memory into the Main form's texts of the registered forms.
Status PublishBoardStrings(efi::HiiHandle package_list);
// Writes "DriverHealthCount", the number of drivers that report their health, once the devices are connected.
Status PublishDriverHealthCount();

// Pins a sensor (or, for the voltage readers, a prompt id of the memory forms) to a value.
void PinReading(uint16_t sensor, int32_t value);
// One step of the board's clock: what the timer does every second.
void StepBoardSensors();

// The live record that the processor-information interface points at.
ProcessorInfoRecord& LiveProcessorInfo();
// The memory profiles present (bit 0 profile 1, bit 1 profile 2; profile 1 and 2 by default); none is in use then.
void SetMemoryProfileMask(uint8_t mask);

// The readings as the interfaces give them.
int32_t ReadTemperature(uint16_t sensor);
int32_t ReadVoltage(uint16_t sensor);
int32_t ReadFanSpeed(uint16_t sensor);

}  // namespace kova::board
