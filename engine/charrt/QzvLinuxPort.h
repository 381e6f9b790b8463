// Linux services of the 16-bit runtime: a report of the process's resource
// limits and of the machine's memory, swap and shared-memory settings (with
// warnings where a setting is below what the kernel layer expects), the
// core-file-size parameter, profiling output names, and unique temporary
// files from a template. Reports collect as UTF-16 text in three buffers
// (warnings, memory figures, limit values) that a caller takes over.
#pragma once

#include <sys/types.h>

#include <cstdarg>

#include "charrt/QzvWrapText.h"

namespace charrt {

// Append formatted UTF-16 text (%s: UTF-16) to a buffer; units appended or -1.
int LINTrace1(const QZV_UTF16* format, ...);         // warnings
int LINTrace3(const QZV_UTF16* format, ...);         // limit values
int LINTrace2(int physMB, int swapMB, int tmpfsMB);  // memory figures
int vsprintf_append_U(QZV_UTF16** str, const QZV_UTF16* format, va_list ap);
// Hands over the first non-empty buffer (warnings, memory, limits): 1, 2, 3,
// or 0 when all are empty. The caller frees the text with free.
int LinWOPLTrace(QZV_UTF16** p_buffer);

// One limit into the limit buffer (and a warning when force_check and the soft
// limit is below min_value, or not unlimited when min_value is all ones).
int PrintResourceLimit_MB(const QZV_UTF16* name, int constant, int force_check, unsigned long min_value);
int LINCheckMemorySettings();
// Physical memory in MB (0 when unknown); swap and /dev/shm sizes into the
// pointers. Measured once per process after a success.
int LinGetPhysMemMB(int* swap_p, int* devshmMB);
int procfs_get_ulong(const QZV_UTF16* filename, unsigned long* ret);
// "kwelo/core_file_size": "default", "unlimited..." or a decimal byte count;
// 0 or -2.
int RlimitSetParam(const QZV_UTF16* name, const QZV_UTF16* value);
int RlimitTestParam(const QZV_UTF16* name, const QZV_UTF16* value);

void Linux_initialize_gmon();
pid_t fork_Linux(const QZV_UTF16* name);

// Unique file from a template whose six units before a suffix of suffix_len
// units are "XXXXXX"; a descriptor, or -1 with errno EINVAL (bad template) or
// EEXIST (no free name).
int QZV_mkstemps(QZV_UTF16* tmpl, int suffix_len);
int QZV_mkstempsR(char* tmpl, int suffix_len);
int Lin_libgcc_ok();

// The checks behind the memory warnings (also used by the report).
bool LinSwapTooSmall(int swapMB);
bool LinTmpfsTooSmall(int tmpfsMB);

}  // namespace charrt
