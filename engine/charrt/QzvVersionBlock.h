// Version blocks: 8-bit entries "#[%]Qzv" + key + value + zero byte, anywhere
// in a file's bytes. The reader scans any file for them; without a file name it
// gives the library's own.
#pragma once

namespace charrt {

// Reads the file version, product version, platform and special-build texts
// (heap copies the caller frees with free; all four null on failure), and when
// asked the release (the file version's leading number) and the compatibility
// level (-1 until found, 0 when only it is missing). 1 when all four texts
// were found, else 0 (also when the file cannot be opened). file, product,
// platform and build must not be null; release and compatibility_level may.
int GetQzvFileVersionEx(const char* filename, char** file, char** product, char** platform, char** build, int* release,
                        int* compatibility_level);
int GetQzvFileVersion(const char* filename, char** file, char** product, char** platform, char** build);

}  // namespace charrt
