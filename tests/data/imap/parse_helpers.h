#pragma once

#include "data/imap/response_parser.h"
#include "response_dump.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

namespace qm::data::imap::test {

// Feeds `input` in chunks of `chunk` bytes (all at once when 0) and dumps every response taken out.
inline QList<QByteArray> parseAll(QByteArrayView input, qsizetype chunk = 0, ParserLimits limits = {}) {
    ResponseParser parser(limits);
    QList<QByteArray> out;
    const qsizetype step = chunk > 0 ? chunk : std::max<qsizetype>(input.size(), 1);
    for (qsizetype at = 0; at < input.size(); at += step) {
        parser.feed(input.sliced(at, std::min(step, input.size() - at)));
        while (auto response = parser.next()) {
            out.append(dump(*response));
        }
    }
    EXPECT_EQ(parser.bufferedBytes(), 0) << "bytes left over";
    return out;
}

// The single response `input` holds, parsed whole.
inline Response parseOne(QByteArrayView input) {
    ResponseParser parser;
    parser.feed(input);
    auto response = parser.next();
    EXPECT_TRUE(response.has_value());
    EXPECT_EQ(parser.bufferedBytes(), 0);
    return response.value_or(Response{});
}

}  // namespace qm::data::imap::test
