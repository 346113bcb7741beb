#pragma once

#include <QCanBusDevice>

#include <memory>

// The bus of a benchmark helper process: Qt's own device on the bus TARVIX_CAN names, which
// answers "ready" once it stands and ends the process when the bus is lost. Null when it
// cannot be opened.
std::unique_ptr<QCanBusDevice> openHelperBus();
