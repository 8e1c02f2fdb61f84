#pragma once

#include "data/mime/mime_part.h"

#include <QByteArray>

namespace qm::data::mime {

// Raw message bytes to a part tree. Lenient: CRLF or bare LF, preamble and epilogue, a missing closing
// boundary, garbage header lines and missing headers all parse; nothing raises. Entities nested deeper
// than kMaxDepth are kept as single leaf parts rather than split further.
class MimeParser {
public:
    static constexpr int kMaxDepth = 32;

    static MimeMessage parse(QByteArray raw);

private:
    static void parseEntity(MimePart &part, qsizetype begin, qsizetype end, int depth, bool inDigest);
    static void splitMultipart(MimePart &part, int depth);
    static void assignNumbers(MimePart &part, bool isMessageRoot, const QString &prefix);
};

}  // namespace qm::data::mime
