/* A host of Tavik_DAC_Intf.dll as a real one is written: C, the library
 * loaded from the program's folder with LoadLibrary, every export found by
 * its plain name with GetProcAddress and called through the header's types.
 * Under Wine no board is attached: discovery must find none, every request
 * on the null device must fail, and nothing may crash or hang. Exits 0 when
 * every check held. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "tavik_dac_intf.h"

static int failures = 0;

#define CHECK(expr)                                                         \
    do {                                                                    \
        if (!(expr)) {                                                      \
            fflush(stdout);                                                 \
            fprintf(stderr, "board_host:%d: FAILED %s\n", __LINE__, #expr); \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

#define EXPORT(name) __typeof__(&name) name
static struct {
    EXPORT(InitTavik);
    EXPORT(GetDeviceCount);
    EXPORT(OpenDevice);
    EXPORT(GetSystemInformation);
    EXPORT(InstallFirmware);
    EXPORT(ResetTavik);
    EXPORT(ReadEEPROM);
    EXPORT(WriteEEPROM);
    EXPORT(ConfigSPI);
    EXPORT(SPI_Enable);
    EXPORT(SPI_Disable);
    EXPORT(ReadSPI);
    EXPORT(WriteSPI);
    EXPORT(ReadLocalReg);
    EXPORT(WriteLocalReg);
    EXPORT(ConfigureSWIF);
    EXPORT(StartSWIF);
    EXPORT(StopSWIF);
    EXPORT(WriteSWIF);
} dll;

static int Bind(HMODULE lib) {
    int missing = 0;
#define BIND(name)                                                          \
    do {                                                                    \
        FARPROC proc = GetProcAddress(lib, #name);                          \
        if (proc == NULL) {                                                 \
            fprintf(stderr, "board_host: no export %s\n", #name);           \
            ++missing;                                                      \
        }                                                                   \
        memcpy(&dll.name, &proc, sizeof proc);                              \
    } while (0)
    BIND(InitTavik);
    BIND(GetDeviceCount);
    BIND(OpenDevice);
    BIND(GetSystemInformation);
    BIND(InstallFirmware);
    BIND(ResetTavik);
    BIND(ReadEEPROM);
    BIND(WriteEEPROM);
    BIND(ConfigSPI);
    BIND(SPI_Enable);
    BIND(SPI_Disable);
    BIND(ReadSPI);
    BIND(WriteSPI);
    BIND(ReadLocalReg);
    BIND(WriteLocalReg);
    BIND(ConfigureSWIF);
    BIND(StartSWIF);
    BIND(StopSWIF);
    BIND(WriteSWIF);
#undef BIND
    return missing == 0;
}

/* Every request export on a device that isn't there. */
static void RequestsOnNoDevice(USB_Device* device, const char* image) {
    uint8_t info[256], data[8] = {1, 2, 3, 4, 5, 6, 7, 8}, word[4] = {0};
    int8_t v = 0;
    CHECK(!dll.GetSystemInformation(device, info));
    CHECK(!dll.ResetTavik(device));
    CHECK(!dll.ReadEEPROM(device, 0, 0x10, data, sizeof data));
    CHECK(!dll.WriteEEPROM(device, 1, 0x10, data, sizeof data));
    CHECK(!dll.ConfigSPI(device, 1, 0, 0, 0, 4, 8));
    CHECK(!dll.SPI_Enable(device));
    CHECK(!dll.SPI_Disable(device));
    CHECK(!dll.ReadSPI(device, 3, &v));
    CHECK(!dll.WriteSPI(device, 3, 0x5A));
    CHECK(!dll.ReadLocalReg(device, 0x20, word));
    CHECK(!dll.WriteLocalReg(device, 0x20, word));
    CHECK(!dll.ConfigureSWIF(device));
    CHECK(!dll.StartSWIF(device));
    CHECK(!dll.StopSWIF(device));
    CHECK(!dll.WriteSWIF(device, data, sizeof data));
    /* A file that opens and one that doesn't: neither has a board to go to,
     * and neither waits for one to come back. */
    DWORD start = GetTickCount();
    CHECK(dll.InstallFirmware(device, image) == 0);
    CHECK(dll.InstallFirmware(device, "no such firmware image.bin") == 0);
    CHECK(dll.InstallFirmware(device, NULL) == 0);
    CHECK(GetTickCount() - start < 1000);
}

int main(void) {
    HMODULE lib = LoadLibraryA("Tavik_DAC_Intf.dll");
    if (lib == NULL) {
        fprintf(stderr, "board_host: LoadLibrary(Tavik_DAC_Intf.dll) failed: %lu\n", GetLastError());
        return 1;
    }
    if (!Bind(lib)) return 1;
    /* Plain names only: the C and stdcall decorations are not exported. */
    CHECK(GetProcAddress(lib, "_InitTavik") == NULL);
    CHECK(GetProcAddress(lib, "InitTavik@0") == NULL);
    CHECK(GetProcAddress(lib, "_InitTavik@0") == NULL);

    /* This program itself serves as a firmware file that opens. */
    char image[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, image, sizeof image);
    CHECK(length > 0 && length < sizeof image);

    /* Before InitTavik there is no library object. */
    CHECK(dll.GetDeviceCount() == 0);
    CHECK(dll.OpenDevice(0) == NULL);
    RequestsOnNoDevice(NULL, image);

    /* Discovery with no board attached; twice, as a host that retries. */
    for (int round = 0; round < 2; ++round) {
        CHECK(dll.InitTavik());
        CHECK(dll.GetDeviceCount() == 0);
        CHECK(dll.OpenDevice(-1) == NULL);
        CHECK(dll.OpenDevice(0) == NULL);
        CHECK(dll.OpenDevice(1) == NULL);
    }
    RequestsOnNoDevice(dll.OpenDevice(0), image);

    CHECK(FreeLibrary(lib));
    fflush(stdout);
    if (failures) fprintf(stderr, "board_host: %d checks failed\n", failures);
    else printf("\nboard_host: every check held\n");
    return failures ? 1 : 0;
}
