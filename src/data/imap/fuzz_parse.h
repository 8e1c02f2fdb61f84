#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::data::imap {

// Entry point for a libFuzzer target (LLVMFuzzerTestOneInput calls it): feeds the bytes to a response
// parser in chunks whose size the first byte picks, with small limits so the bounds are reached too, and
// takes responses until the input is used up. Parse errors are expected; anything else is a finding.
int fuzzParse(const uint8_t *data, size_t size);

}  // namespace qm::data::imap
