/* QRNINSTALL_ZUDUVED364: what a product program may call. Compiles as C and as C++. */
#ifndef QRNINSTALL_H
#define QRNINSTALL_H

#include <stddef.h>
#include <stdint.h>

/* A program that includes the header imports from the DLL, unless it links the library's
   objects directly and defines QRNINSTALL_STATIC. The library's own sources declare the
   exports plainly: its module-definition file names them, with their ordinals, and a
   dllexport as well would export each twice over. */
#if defined(_WIN32) && defined(QRNINSTALL_BUILD)
#define QRNINSTALL_API
#elif defined(_WIN32) && !defined(QRNINSTALL_STATIC)
#define QRNINSTALL_API __declspec(dllimport)
#else
#define QRNINSTALL_API
#endif

#ifdef _WIN32
#define QRNINSTALL_CALL __stdcall
#else
#define QRNINSTALL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The product's level, as sqleGetLevelInfo fills it: a binary format of 152 bytes,
   little-endian, 8-byte aligned. Texts are NUL-terminated and zero-padded. */
typedef struct LevelInfo {
  uint64_t ui64Header;    /*   0: 64 */
  char szLevelCode[10];   /*   8: the level code, eight upper-case hexadecimal digits */
  char reserved18[2];     /*  18: zero */
  char szLevelText[32];   /*  20: "QRN v9.7.400.501" */
  char szBuildId[32];     /*  52: the build identifier */
  char szIPNumber[32];    /*  84: the IP text */
  char reserved116[4];    /* 116: zero */
  uint64_t ui64Number;    /* 120: 4 */
  char szNumber[4];       /* 128: the number as text, "4" */
  char reserved132[4];    /* 132: zero */
  uint64_t ui64BuildDate; /* 136: the build date as the decimal digits YYYYMMDD */
  uint32_t ulReserved;    /* 144: 0 */
  char reserved148[4];    /* 148: zero */
} LevelInfo;

/* The layout is checked wherever the compiler can; a C compiler older than C11 goes
   without the checks rather than failing on the header. */
#if defined(__cplusplus)
#define QRNINSTALL_ASSERT(cond, what) static_assert(cond, what)
#define QRNINSTALL_ALIGNOF(type) alignof(type)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QRNINSTALL_ASSERT(cond, what) _Static_assert(cond, what)
#define QRNINSTALL_ALIGNOF(type) _Alignof(type)
#endif
#ifdef QRNINSTALL_ASSERT
QRNINSTALL_ASSERT(sizeof(LevelInfo) == 152, "LevelInfo is 152 bytes");
QRNINSTALL_ASSERT(QRNINSTALL_ALIGNOF(LevelInfo) == 8, "LevelInfo is 8-byte aligned");
QRNINSTALL_ASSERT(offsetof(LevelInfo, ui64Header) == 0, "ui64Header at 0");
QRNINSTALL_ASSERT(offsetof(LevelInfo, szLevelCode) == 8, "szLevelCode at 8");
QRNINSTALL_ASSERT(offsetof(LevelInfo, reserved18) == 18, "padding at 18");
QRNINSTALL_ASSERT(offsetof(LevelInfo, szLevelText) == 20, "szLevelText at 20");
QRNINSTALL_ASSERT(offsetof(LevelInfo, szBuildId) == 52, "szBuildId at 52");
QRNINSTALL_ASSERT(offsetof(LevelInfo, szIPNumber) == 84, "szIPNumber at 84");
QRNINSTALL_ASSERT(offsetof(LevelInfo, reserved116) == 116, "padding at 116");
QRNINSTALL_ASSERT(offsetof(LevelInfo, ui64Number) == 120, "ui64Number at 120");
QRNINSTALL_ASSERT(offsetof(LevelInfo, szNumber) == 128, "szNumber at 128");
QRNINSTALL_ASSERT(offsetof(LevelInfo, reserved132) == 132, "padding at 132");
QRNINSTALL_ASSERT(offsetof(LevelInfo, ui64BuildDate) == 136, "ui64BuildDate at 136");
QRNINSTALL_ASSERT(offsetof(LevelInfo, ulReserved) == 144, "ulReserved at 144");
QRNINSTALL_ASSERT(offsetof(LevelInfo, reserved148) == 148, "padding at 148");
#undef QRNINSTALL_ASSERT
#undef QRNINSTALL_ALIGNOF
#endif

/* Fills *pLevelInfo (152 writable bytes) with the product's level. callerVersion is the
   caller's version code. Returns 0; a null pLevelInfo gets RC_NULL_ARGUMENT (0x800F00FC)
   and nothing is written. */
QRNINSTALL_API uint32_t QRNINSTALL_CALL sqleGetLevelInfo(uint64_t callerVersion,
                                                         LevelInfo *pLevelInfo);

/* Marks the module as a library of the product; reads 0. */
QRNINSTALL_API extern int32_t sqlzThisIsAQRNLibrary;

#ifdef __cplusplus
}
#endif

#endif /* QRNINSTALL_H */
