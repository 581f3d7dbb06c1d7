/* QvantCRC32: CRC-32 of memory and files, the embedded checksum of a file, the
 * search of a file along the machine-wide search path, and a file's version,
 * date and name. Every text is Windows-1251; file names are converted when a
 * file is reached (to UTF-8 on Linux, to wide characters on Windows). Nothing
 * persists between calls except a search handle. */
#ifndef TK6V_INTEGRITY_QVANTCRC32_H
#define TK6V_INTEGRITY_QVANTCRC32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the caller's path buffer of FirstPathFname and NextPathFName; a
 * candidate whose full name does not fit is cut to fit and counts as absent. */
#define QVANT_PATH_SIZE 4096

/* The standard CRC-32 (reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF)
 * of length bytes; 0 for none. */
uint32_t Crc32(const uint8_t* data, uint64_t length);

/* CRC-32 of a file's whole content; 0 when it cannot be opened or is empty,
 * 0xFFFFFFFF when it cannot be buffered. */
uint32_t GetFileCRC32(const char* fileName);

/* Verifies the embedded checksum field of a file: 0 it matches, 1 it does not,
 * -1 the file cannot be read or holds no field. storedCrc receives the value of
 * the field's digits, computedCrc the CRC of the file with those digits read as
 * "0" characters, fileCrc (when not null) the CRC of the file as stored. Any of
 * the three may be null. */
int32_t CheckFileInternalCRC32(const char* fileName, uint32_t* storedCrc, uint32_t* computedCrc, uint32_t* fileCrc);

/* Stamps the embedded checksum field of a file in place: 0 on success, -1 when
 * the file cannot be read or written, is shorter than 20 bytes, holds no field
 * or too few bytes after the marker for the eight digits (then the file is left
 * as it was). */
int32_t SetupFileInternalCRC32(const char* fileName);

/* A search of a file along a given directory and then the machine-wide search
 * path. Release every non-null handle with ClosePathFName. */
typedef struct PathSearch PathSearch;

/* Looks for fileName in directory (null or empty: none), then directory by
 * directory along the search path; path (QVANT_PATH_SIZE bytes) receives the
 * full name found. Returns the search handle, or null when nothing was found. */
PathSearch* FirstPathFname(const char* directory, const char* fileName, char* path);

/* Continues a search with the next directory not yet tried: 1 found (path
 * filled), 0 no directory left, negative the error of the file query, which ends
 * the search. A null handle gives 0. */
int32_t NextPathFName(PathSearch* handle, const char* fileName, char* path);

/* Releases a search; a null handle is ignored. */
void ClosePathFName(PathSearch* handle);

/* The version text of a file (32 bytes, "n/a" when it declares none), its
 * last-write date "dd-mm-yyyy" (11 bytes) and time "hh:mm" (6 bytes) in local
 * time (empty when unknown), and its name after the last "\\" (on Linux also
 * "/"; 128 bytes). Any output may be null. Always 0. */
int32_t GetFInfo(const char* fileName, char* version, char* date, char* time, char* name);

#ifdef __cplusplus
}
#endif

#endif
