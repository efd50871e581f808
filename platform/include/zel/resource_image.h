/* The compiled resources of one module, as the resource compiler embeds them.
 *
 * The image is one little-endian blob placed in the module's ".zelrsrc" section, so that the
 * loader finds it in memory and the version functions find it in the file on disk:
 *
 *   ZelResourceImageHeader
 *   ZelResourceEntry[count]
 *   names and data, each item aligned to 8 bytes from the start of the image
 *
 * A type or name is either a number (its Offset field 0, the number in its Id field) or a
 * string (its Offset field the offset of a WORD count followed by that many UTF-16 units,
 * upper-cased as the resource compiler writes names). Resource data is in the Windows binary
 * formats (string-table blocks, dialog, menu and accelerator templates, VS_VERSIONINFO,
 * DIB bitmaps, icon and cursor images with their group directories). */
#pragma once
#include <stdint.h>

#define ZEL_RESOURCE_IMAGE_MAGIC 0x31535A52u /* "RZS1" */

typedef struct ZelResourceImageHeader {
    uint32_t Magic;
    uint32_t Count;
    uint32_t TotalSize;
    uint32_t Reserved;
} ZelResourceImageHeader;

typedef struct ZelResourceEntry {
    uint32_t TypeId;
    uint32_t TypeNameOffset;
    uint32_t NameId;
    uint32_t NameNameOffset;
    uint16_t Language;
    uint16_t Reserved;
    uint32_t DataOffset;
    uint32_t DataSize;
} ZelResourceEntry;

#ifdef __cplusplus
extern "C" {
#endif

/* Called by the module stub that is linked into every module (from an ELF constructor, before
 * the module's own code runs): registers the module under its Windows file name with the
 * loader. `anchor` is any address inside the module; `dllMain` is the module's DllMain or null;
 * `resources` is its resource image or null. It must not start the machine. */
__attribute__((visibility("default"))) void ZelRegisterModule(const char* windowsName,
                                                              const void* anchor, void* dllMain,
                                                              const unsigned char* resources,
                                                              unsigned long resourceSize);

#ifdef __cplusplus
}
#endif
