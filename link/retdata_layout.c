/* RetData as a C compiler lays it out from link.h, fixed here for both
 * Windows builds: a program on the till copies the record whole and reads
 * its fields by these offsets, so a change to the header that moves one
 * fails the build instead of that program. Compiled as C, as the till's
 * programs compile the header. */
#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "link/link.h"

#define LAYOUT(field, offset) static_assert(offsetof(RetData, field) == (offset), "RetData." #field " moved")

LAYOUT(FieldCount, 0);
LAYOUT(Command, 4);
LAYOUT(UserValue, 8);
LAYOUT(ErrorFlags, 12);
LAYOUT(NameText, 16);

#if UINTPTR_MAX == UINT32_MAX
/* 32-bit: pointers of 4 bytes, the record aligned to 4. */
LAYOUT(SentData, 20);
LAYOUT(AnswerText, 24);
LAYOUT(Fields, 28);
LAYOUT(StatusBytes, 108);
static_assert(sizeof(RetData) == 116, "RetData's size changed");
static_assert(_Alignof(RetData) == 4, "RetData's alignment changed");
#else
/* 64-bit: pointers of 8 bytes, the record aligned to 8. */
LAYOUT(SentData, 24);
LAYOUT(AnswerText, 32);
LAYOUT(Fields, 40);
LAYOUT(StatusBytes, 200);
static_assert(sizeof(RetData) == 208, "RetData's size changed");
static_assert(_Alignof(RetData) == 8, "RetData's alignment changed");
#endif

static_assert(sizeof(((RetData *)0)->Fields) / sizeof(char *) == 20, "RetData.Fields is not 20 pointers");
static_assert(sizeof(((RetData *)0)->StatusBytes) == 6, "RetData.StatusBytes is not 6 bytes");
