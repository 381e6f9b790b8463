// Converters between the runtime's 16-bit characters and the single-byte
// forms: 7-bit ASCII (A7, B7), 8-bit bytes read as ISO 8859-1 (B8) and EBCDIC
// (E8, code page 500). They never fail: a character the target cannot hold
// becomes "#" (7-bit targets) or 0x7B (the EBCDIC number sign); only the Check
// forms stop and return 1. The s forms read zero-terminated sources and
// terminate their output; the n forms convert exactly noof_char elements (none
// for 0 or less) and write no terminator.
//
// The Vola forms return a block of the calling thread's result ring
// (charrt/QzvResultRing.h), or null when no block can be had.
#pragma once

#include <cstdint>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

using QZV_A7 = char;
using QZV_B7 = char;
using QZV_B8 = char;
using QZV_E8 = unsigned char;

inline constexpr char kA7Substitute = '#';
inline constexpr QZV_E8 kE8Substitute = 0x7B;

// EBCDIC byte -> character (code page 500; its controls U+001D-U+001F,
// U+0080-U+009F and U+00AD read as U+0020), and U+0000-U+00FF -> EBCDIC byte
// (those characters give 0x40, the EBCDIC blank). Generated from data/cp500.tsv.
extern const QZV_UC vobuuc2_E2U[256];
extern const QZV_E8 vobuuc2_U2E[256];

// Single characters. UcToA7 and B8ToA7 count each "#" in the A7 error counter.
QZV_A7 UcToA7(QZV_UC a_uc);
QZV_A7 B8ToA7(QZV_B8 a_char);
QZV_B7 UcToB7(QZV_UC a_uc);
QZV_UC E8ToUc(QZV_E8 a_E500);
QZV_E8 UcToE8(QZV_UC a_uc);
QZV_B8 E8ToB8(QZV_E8 a_E500);
QZV_E8 B8ToE8(QZV_B8 a_char);
QZV_E8 A7ToE8(QZV_A7 a_a7);
QZV_A7 E8ToA7(QZV_E8 a_e8);

// Strings and counted runs (target first).
void A7sToUcs(QZV_UC* uc_dst, const QZV_A7* a7_src);
void A7nToUcn(QZV_UC* uc_dst, const QZV_A7* a7_src, int noof_char);
void B7sToUcs(QZV_UC* uc_dest, const QZV_B7* b7_src);
void B7nToUcn(QZV_UC* uc_dest, const QZV_B7* b7_src, int noof_char);
void E8sToUcs(QZV_UC* uc_dst, const QZV_E8* e8_src);
void E8nToUcn(QZV_UC* uc_dst, const QZV_E8* e8_src, int noof_char);
void UcnToA7n(QZV_A7* a7_dst, const QZV_UC* uc_src, int noof_char);
void UcsToB7s(QZV_B7* b7_dest, const QZV_UC* uc_src);
void UcnToB7n(QZV_B7* b7_dest, const QZV_UC* uc_src, int noof_char);
void UcnToE8n(QZV_E8* e8_dst, const QZV_UC* uc_src, int noof_char);
void UcsToA7sSubst(QZV_A7* a7_dst, const QZV_UC* uc_src, QZV_UC subst);
void UcnToA7nSubst(QZV_A7* a7_dst, const QZV_UC* uc_src, int noof_char, QZV_UC subst);
void UcsToE8sSubst(QZV_E8* e8_dst, const QZV_UC* uc_src, QZV_UC subst);
void UcnToE8nSubst(QZV_E8* e8_dst, const QZV_UC* uc_src, int noof_char, QZV_UC subst);
// 1 at the first character the target cannot hold (terminated there in the s
// forms), else 0.
QZVRETURN UcsToA7sCheck(QZV_A7* a7_dst, const QZV_UC* uc_src);
QZVRETURN UcnToA7nCheck(QZV_A7* a7_dst, const QZV_UC* uc_src, int noof_char);
QZVRETURN UcsToE8sCheck(QZV_E8* e8_dst, const QZV_UC* uc_src);
QZVRETURN UcnToE8nCheck(QZV_E8* e8_dst, const QZV_UC* uc_src, int noof_char);
void A7nToE8nInPlace(unsigned char* e8_or_a7, int noof_char);
void E8nToA7nInPlace(unsigned char* e8_or_a7, int noof_char);

// Error counters (process-wide): characters replaced on the way to 7 bits by
// UcToA7, B8ToA7, UcsToA7sVola, UcnToA7nVola; to EBCDIC by UcsToE8sVola,
// UcnToE8nVola.
int UcsToA7s_ErrCnt();
void UcsToA7s_ErrReset();
int UcsToE8s_ErrCnt();
void UcsToE8s_ErrReset();

// Vola forms: the result in a block of the result ring.
QZV_UC* A7sToUcsVola(const QZV_A7* a7_val);
QZV_UC* B7sToUcsVola(const QZV_B7* b7_src);
QZV_UC* A7nToUcnVola(const QZV_A7* a7_val, int noof_char);
QZV_A7* UcsToA7sVola(const QZV_UC* uc_val);
QZV_A7* UcnToA7nVola(const QZV_UC* uc_val, int noof_char);
QZV_B7* UcsToB7sVola(const QZV_UC* uc_src);
QZV_UC* E8sToUcsVola(const QZV_E8* e8_val);
QZV_UC* E8nToUcnVola(const QZV_E8* e8_val, int noof_char);
QZV_E8* UcsToE8sVola(const QZV_UC* uc_val);
QZV_E8* UcnToE8nVola(const QZV_UC* uc_val, int noof_char);
QZV_A7* E8sToA7sVola(const QZV_E8* e8_val);
QZV_A7* E8nToA7nVola(const QZV_E8* e8_val, int noof_char);
QZV_E8* A7sToE8sVola(const QZV_A7* a7_val);
QZV_E8* A7nToE8nVola(const QZV_A7* a7_val, int noof_char);

// Space-padded fixed-length fields of 16-bit characters (never terminated).
void vobuuc_strfcpy(QZV_UC* p_to, const QZV_UC* p_from, int p_len);
void vobuuc_strffcpy(QZV_UC* p_to, int p_to_len, const QZV_UC* p_from, int p_from_len);

}  // namespace charrt
