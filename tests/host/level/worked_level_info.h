/* The 152 bytes that every call of sqleGetLevelInfo leaves in the caller's record, written
   out by hand from the documented record layout, eight bytes a row. Shared by the host tests
   and the programs that run against the real DLL; C and C++. */
#ifndef WORKED_LEVEL_INFO_H
#define WORKED_LEVEL_INFO_H

#define WORKED_LEVEL_INFO_SIZE 152

/* clang-format off */
static const unsigned char kWorkedLevelInfo[WORKED_LEVEL_INFO_SIZE] = {
  /*   0 */ 0x40, 0, 0, 0, 0, 0, 0, 0,                  /* ui64Header 64 */
  /*   8 */ '0', '8', '0', '5', '0', '1', '0', '7',    /* szLevelCode */
  /*  16 */ 0, 0, 0, 0, 'Q', 'R', 'N', ' ',            /* its two NULs, two zero, szLevelText */
  /*  24 */ 'v', '9', '.', '7', '.', '4', '0', '0',
  /*  32 */ '.', '5', '0', '1', 0, 0, 0, 0,
  /*  40 */ 0, 0, 0, 0, 0, 0, 0, 0,
  /*  48 */ 0, 0, 0, 0, 's', '1', '1', '0',            /* szBuildId at 52 */
  /*  56 */ '3', '3', '0', 0, 0, 0, 0, 0,
  /*  64 */ 0, 0, 0, 0, 0, 0, 0, 0,
  /*  72 */ 0, 0, 0, 0, 0, 0, 0, 0,
  /*  80 */ 0, 0, 0, 0, 'I', 'P', '2', '3',            /* szIPNumber at 84 */
  /*  88 */ '2', '3', '8', 0, 0, 0, 0, 0,
  /*  96 */ 0, 0, 0, 0, 0, 0, 0, 0,
  /* 104 */ 0, 0, 0, 0, 0, 0, 0, 0,
  /* 112 */ 0, 0, 0, 0, 0, 0, 0, 0,                   /* end of szIPNumber, four zero */
  /* 120 */ 4, 0, 0, 0, 0, 0, 0, 0,                   /* ui64Number 4 */
  /* 128 */ '4', 0, 0, 0, 0, 0, 0, 0,                 /* szNumber "4", four zero */
  /* 136 */ 0xFA, 0xDB, 0x32, 0x01, 0, 0, 0, 0,       /* ui64BuildDate 20110330 */
  /* 144 */ 0, 0, 0, 0, 0, 0, 0, 0,                   /* ulReserved 0, four zero */
};
/* clang-format on */

#endif /* WORKED_LEVEL_INFO_H */
