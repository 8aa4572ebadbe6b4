/* The C test programs' one check: a failed condition is printed with its
 * place and counted in `failures`, and the program goes on. */
#ifndef TALONAR_TESTS_WINDOWS_CHECK_H
#define TALONAR_TESTS_WINDOWS_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(cond)                                                     \
    do {                                                                \
        if (!(cond)) {                                                  \
            printf("%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                 \
        }                                                               \
    } while (0)

#endif
