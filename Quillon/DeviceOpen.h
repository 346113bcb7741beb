// Finds the adapter's driver by its device interface class and opens it.
#pragma once

#include "DeviceLink.h"

struct DeviceOpenResult
{
    int code = 0; // ERR_NONE or ERR_GUID_NULL .. ERR_DEVICE_INVALID_HANDLE
    int fd = -1;
};

DeviceOpenResult openAdapterDevice(const DeviceLink::Deadline &deadline);
