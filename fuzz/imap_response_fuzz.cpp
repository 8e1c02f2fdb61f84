/*
 * Hands each fuzz input unchanged to the IMAP parser's fuzz entry point.
 */
#include "data/imap/fuzz_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qm::data::imap::fuzzParse(data, size);
}
