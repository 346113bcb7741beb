#include "DeviceOpen.h"

#include "DeviceLink.h"
#include "Diagnostics.h"
#include "Quillon.h"
#include "QuillonDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// The class directory is the device information set; a missing one is a set without devices.
struct DeviceSet
{
    int error = 0;
    int listError = 0; // the listing broke off: the entries are not all there
    std::vector<std::string> entries; // in listing order
};

std::string classDirectory()
{
    const char *root = std::getenv(QuillonDevice::rootVariable);
    const std::string base = (root && *root) ? root : QuillonDevice::defaultRoot;
    return base + '/' + QuillonDevice::interfaceClass;
}

DeviceSet listDevices(const std::string &directory)
{
    DeviceSet set;
    DIR *dir = opendir(directory.c_str());
    if (!dir) {
        if (errno != ENOENT)
            set.error = errno;
        return set;
    }
    for (;;) {
        errno = 0;
        const dirent *entry = readdir(dir);
        if (!entry) {
            set.listError = errno;
            break;
        }
        if (entry->d_name[0] != '.')
            set.entries.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(set.entries.begin(), set.entries.end());
    return set;
}

bool classIsNull()
{
    return std::all_of(QuillonDevice::interfaceClass, QuillonDevice::interfaceClass + 38,
                       [](char c) { return c == '0' || c == '{' || c == '}' || c == '-'; });
}

} // namespace

DeviceOpenResult openAdapterDevice(const DeviceLink::Deadline &deadline)
{
    if (classIsNull())
        return {ERR_GUID_NULL};
    const std::string directory = classDirectory();
    const DeviceSet set = listDevices(directory);
    if (set.error != 0) {
        Diagnostics::line("Error SetupDiGetClassDevs: %d.\n", set.error);
        return {ERR_DEVICECLASS_HANDLE};
    }
    if (set.listError != 0) {
        Diagnostics::line("Error SetupDiEnumDeviceInterfaces: %d.\n", set.listError);
        return {ERR_DEVICECLASS_INFO};
    }
    if (set.entries.empty())
        return {ERR_DEVICE_INVALID_PATH};
    // Every device listed replaces the path of the one before: the last one is opened.
    const std::string path = directory + '/' + set.entries.back();
    std::uint32_t error = 0;
    const int fd = DeviceLink::open(path.c_str(), &error, deadline);
    if (fd < 0)
        return {ERR_DEVICE_INVALID_HANDLE};
    return {ERR_NONE, fd};
}
