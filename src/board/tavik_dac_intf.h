/* The exports of Tavik_DAC_Intf, callable from C under their plain names.
 *
 * The host calls InitTavik once, then GetDeviceCount, then OpenDevice for
 * each board it wants, and passes the device object to the other exports.
 * The device object belongs to the library and is never freed by the host.
 * Every export that performs a request returns 1 when the board accepted it
 * and 0 otherwise; buffers are the host's, borrowed for one call. Progress
 * and error text go to standard output.
 *
 * Called before InitTavik, GetDeviceCount gives 0 and OpenDevice a null
 * device; a request export given a null device, or any pointer that is not
 * one of the library's device objects, prints what it prints for a failed
 * request and returns 0. InstallFirmware with such a device (or before
 * InitTavik) sends nothing, prints only the message for a file it can't
 * open, and returns 0. A device object whose board is gone fails its
 * requests until that same board is back.
 *
 * Threads: every export holds one library lock for its whole run, so calls
 * from several threads at once run one after the other (a request in flight
 * finishes before the next export starts). A long export, InstallFirmware
 * above all (it waits up to about half a minute for the board to come
 * back), holds up every other thread's calls meanwhile.
 *
 * On Linux the system's USB stack carries at most 4096 bytes in one
 * request: ReadEEPROM and WriteEEPROM above that go as several requests at
 * consecutive addresses, and WriteSWIF above it fails without sending
 * anything. InstallFirmware counts the board back only once it has left the
 * bus and come back (or, when it comes back elsewhere, e.g. on another bus,
 * once it is the only board new since the download). */
#ifndef TAVIK_DAC_INTF_H
#define TAVIK_DAC_INTF_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* The library's device object; hosts only hold pointers to it. */
#ifdef __cplusplus
class USB_Device;
#else
typedef struct USB_Device USB_Device;
#endif
typedef bool tavik_bool; /* one byte */

/* The library defines TAVIK_API itself, to export the names. */
#ifndef TAVIK_API
#ifdef __cplusplus
#define TAVIK_API extern "C"
#else
#define TAVIK_API
#endif
#endif

/* Discovery, system requests and firmware. */
TAVIK_API tavik_bool InitTavik(void);
TAVIK_API int GetDeviceCount(void);
/* Null for an index that is negative or not below the last count. */
TAVIK_API USB_Device* OpenDevice(int index);
/* info: 256 bytes. */
TAVIK_API tavik_bool GetSystemInformation(USB_Device* device, uint8_t* info);
/* 0 when the file can't be opened or the download failed or the board did not
 * come back; else the number of boards found once it is back. A path that
 * names no regular file (a directory, a FIFO, a device), or a file whose first
 * read fails, is a file that can't be opened; the open never waits. */
TAVIK_API int InstallFirmware(USB_Device* device, const char* path);
TAVIK_API tavik_bool ResetTavik(USB_Device* device);

/* EEPROM: selector 0 and 1 pick the board's two EEPROMs, any other value is
 * the device code itself. */
TAVIK_API tavik_bool ReadEEPROM(USB_Device* device, uint8_t selector, uint16_t address, uint8_t* data,
                                uint16_t length);
TAVIK_API tavik_bool WriteEEPROM(USB_Device* device, uint8_t selector, uint16_t address, uint8_t* data,
                                 uint16_t length);

/* SPI master. */
TAVIK_API tavik_bool ConfigSPI(USB_Device* device, int8_t mm, int8_t csp, int8_t clkp, int8_t clkph, int8_t clkdiv,
                               int8_t bits);
TAVIK_API tavik_bool SPI_Enable(USB_Device* device);
TAVIK_API tavik_bool SPI_Disable(USB_Device* device);
TAVIK_API tavik_bool ReadSPI(USB_Device* device, int8_t aa, int8_t* v);
TAVIK_API tavik_bool WriteSPI(USB_Device* device, int8_t aa, int8_t v);

/* Board-local registers: value is 4 bytes, a little-endian word. */
TAVIK_API tavik_bool ReadLocalReg(USB_Device* device, uint16_t reg, uint8_t* value);
TAVIK_API tavik_bool WriteLocalReg(USB_Device* device, uint16_t reg, uint8_t* value);

/* Single-wire interface. WriteSWIF sends len bytes (at most 65535). */
TAVIK_API tavik_bool ConfigureSWIF(USB_Device* device);
TAVIK_API tavik_bool StartSWIF(USB_Device* device);
TAVIK_API tavik_bool StopSWIF(USB_Device* device);
TAVIK_API tavik_bool WriteSWIF(USB_Device* device, uint8_t* buffer, uint32_t len);

#endif
