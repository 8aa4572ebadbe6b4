/* Limits of the registrar's protocol that callers of the link need: how long
 * a data text may be, and how much of an answer the result record holds.
 * link.h includes it; usable from C and C++. */
#ifndef TALONAR_PROTOCOL_H
#define TALONAR_PROTOCOL_H

enum {
    MaxDataText = 85,     /* characters of a command's data text (one request frame) */
    MaxAnswerText = 95,   /* characters of an answer's data text that the link keeps */
    MaxFields = 20,       /* answer fields that RetData holds */
    StatusByteCount = 6   /* status bytes that every answer carries */
};

#endif
