/*
 * Quillon: driver library of the "WinSystems" CAN adapter.
 *
 * Every export returns ERR_NONE (0) on success or one of the codes below;
 * failures, and the successes of the set-up calls, leave a diagnostic line on
 * standard output. The library keeps one device
 * handle and the channel count for the next InitializeDriver; it is not
 * thread-safe.
 */
#ifndef QUILLON_H
#define QUILLON_H

#include <stdint.h>

#if defined(__GNUC__)
#define QUILLON_EXPORT __attribute__((visibility("default")))
#else
#define QUILLON_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum QuillonResult {
    ERR_NONE = 0,
    ERR_NO_DATAGRAM = 1,
    ERR_DRIVER_INIT_FAIL = 2,
    ERR_DRIVER_OPEN_FAIL = 3,
    ERR_WRITE_FAIL = 4,
    ERR_READ_FAIL = 5,
    ERR_IOCTL_FAIL = 6,
    ERR_CLOSE_FAIL = 7,
    ERR_GUID_NULL = 8,
    ERR_DEVICECLASS_HANDLE = 9,
    ERR_DEVICECLASS_INFO = 10,
    ERR_NOMEM_FOR_DEVICE = 11,
    ERR_DEVICECLASS_DETAIL1 = 12,
    ERR_DEVICECLASS_DETAIL2 = 13,
    ERR_DEVICE_INVALID_PATH = 14,
    ERR_DEVICE_INVALID_HANDLE = 15,
    ERR_HW_FILTER_FAIL = 16,
    ERR_SW_FILTER_FAIL = 17,
    ERR_READ_STATUS_FAIL = 18,
    ERR_READ_CONFIG_FAIL = 19
};

/* 1 or 2 becomes the channel count of the next InitializeDriver; anything else is ignored. */
QUILLON_EXPORT int SetNumberofChannels(int count);

/* Opens the adapter's driver (the last device listed) and initialises the controller. */
QUILLON_EXPORT int InitializeDriver(int ioAddress, int mode, int bitRate);

/* Sends one frame; all eight bytes of data are read whatever the length. */
QUILLON_EXPORT int WriteDatagram(uint16_t channel, int identifier, uint8_t typeBits,
                                 uint8_t length, const uint8_t *data);

/* Receives one frame; on failure *identifier is 0 and the other targets are untouched. */
QUILLON_EXPORT int ReadDatagram(uint16_t channel, int *identifier, uint8_t *typeBits,
                                uint8_t *length, uint8_t *data);

QUILLON_EXPORT int CloseCANDriver(void);

QUILLON_EXPORT int RequestDriverVersion(int *version);

QUILLON_EXPORT int SetHwFilter(int channel, int filterNumber, int enable,
                               const int code[4], const int mask[4]);

QUILLON_EXPORT int ReadHwFilter(int channel, int *filterNumber, int code[4], int mask[4]);

QUILLON_EXPORT int SetSwFilter(int channel, int filterNumber, int code, int mask, int enable);

QUILLON_EXPORT int ReadStatus(int channel, uint8_t *status0, uint8_t *status1, uint8_t *status2,
                              uint8_t *status3, uint8_t *status4, uint8_t *status5);

QUILLON_EXPORT int ReadConfig(int *ioAddress, int *mode, int *bitRate);

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_H */
