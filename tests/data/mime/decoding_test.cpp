// Transfer encodings, charsets, RFC 2047 words and RFC 2231 parameters.

#include "core/errors/errors.h"
#include "data/mime/body_text.h"
#include "data/mime/charset.h"
#include "data/mime/encoded_words.h"
#include "data/mime/header_parameters.h"
#include "data/mime/transfer_encoding.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::data::mime {
namespace {

// lenient is the expected lenient output. When strictFails is false it is also the expected strict
// output.
struct Base64Case {
    const char *name;
    QByteArray input;
    bool strictFails;
    QByteArray lenient;
};

// Strict decoding must throw FormatError on malformed input, while lenient decoding still recovers
// the bytes it can.
TEST(TransferEncoding, Base64StrictAndLenient) {
    const Base64Case cases[] = {
        {"wellFormed", "SGVsbG8=", false, "Hello"},
        {"lineBreaks", "SGVs\r\nbG8h\r\n", false, "Hello!"},
        {"missingPadding", "SGVsbG8", true, "Hello"},
        {"garbageLine", "SGVs\n!!?? ## -- **\nbG8h", true, "Hello!"},
        {"oneDanglingCharacter", "SGVsbG8hQ", true, "Hello!"},
        {"urlSafeCharactersDropped", "SGVs-_bG8h", true, "Hello!"},
        {"dataAfterPadding", "SGk=SGk=", true, QByteArray("Hi\x12\x1a", 4)},
        {"paddingTooEarly", "S===", true, ""},
        {"empty", "", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the inputs marked strictFails must throw. The rest must give the same bytes as the
        // lenient decoder.
        if (c.strictFails) {
            EXPECT_THROW(decodeBase64Strict(c.input), core::FormatError);
        } else {
            EXPECT_EQ(decodeBase64Strict(c.input), c.lenient);
        }
        EXPECT_EQ(decodeBase64Lenient(c.input), c.lenient);
        // Sizing a file counts what decoding would give, strict or lenient.
        EXPECT_EQ(decodedTransferSize(TransferEncoding::base64, c.input), c.lenient.size());
    }
}

// char(i * 7) wraps modulo 256, and 7 shares no factor with 256, so the first 256 bytes already
// take every byte value once.
TEST(TransferEncoding, Base64LinesRoundTrip) {
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes.append(char(i * 7));
    }
    // 57 input bytes fill exactly one 76-character line (57 / 3 * 4 = 76). The sizes 56, 57 and 58
    // put the line break just before, at and just after a full line.
    for (const qsizetype size : {0, 1, 2, 3, 56, 57, 58, 1000}) {
        SCOPED_TRACE(size);
        const QByteArray encoded = encodeBase64Lines(bytes.first(size));
        // Splitting on LF leaves each line's CR at its end, hence the limit of 77.
        for (const auto &line : encoded.split('\n')) {
            EXPECT_LE(line.size(), 77);  // 76 + CR
        }
        // Strict decoding of the encoder's own output shows that strict mode accepts its CRLF line
        // breaks.
        EXPECT_EQ(decodeBase64Strict(encoded), bytes.first(size));
    }
}

// The body decoded the plain way, all at once: what the one-pass reader must give, or fail where it fails.
QString wholeBodyText(QByteArrayView body, TransferEncoding encoding, TextCharset charset) {
    // Identity bodies keep their bytes unchanged. Only base64 and quoted-printable are replaced by
    // their strict decoding.
    QByteArray bytes = body.toByteArray();
    if (encoding == TransferEncoding::base64) {
        // Both strict decoders throw FormatError on bad input. The caller catches it and then
        // expects the one-pass reader to throw as well.
        bytes = decodeBase64Strict(body);
    } else if (encoding == TransferEncoding::quotedPrintable) {
        bytes = decodeQuotedPrintableStrict(body);
    }
    QString text;
    switch (charset) {
        case TextCharset::utf8:
            text = Charset::utf8().decodeStrict(bytes);
            break;
        case TextCharset::utf8OrLatin1:
            text = decodeUtf8OrLatin1(bytes);
            break;
        case TextCharset::latin1:
            text = QString::fromLatin1(bytes);
            break;
        case TextCharset::ascii:
            // The us-ascii lookup is dereferenced without a check. The alias table test below
            // requires that name to resolve.
            text = Charset::lookup("us-ascii")->decodeStrict(bytes);
            break;
    }
    // CRLF is folded to LF only after charset decoding, so the expected text never contains a CRLF
    // pair.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Bodies that put what the one-pass reader must carry from one piece to the next (a CR before its LF, a
// UTF-8 sequence, a base64 group, a long quoted-printable line) across the 64 KiB seams of its pieces.
TEST(BodyText, OnePassGivesWhatWholeBodyDecodingGives) {
    // fill is one byte short of a piece, so the next byte is the last one of the first piece. In
    // crAtTheSeam the CR lands at offset 65535 and its LF at 65536, in the next piece.
    constexpr qsizetype kPiece = 64 * 1024;
    const QByteArray fill(kPiece - 1, 'a');
    // The repeated line is 28 bytes in UTF-8 (6 + 5 + 1 + 3 + 1 + 10 + 2), so 20000 copies make
    // 560000 bytes, almost nine pieces. Its multi-byte characters land on seams at varying
    // offsets.
    const QByteArray utf8Text = QStringLiteral(u"ligne café — مرحبا\r\n").toUtf8().repeated(20000);
    // 40000 six-byte escapes make one 240000-byte encoded line, far longer than a piece. It ends
    // in a soft break, so the reader must carry an unfinished line through several pieces.
    QByteArray longQpLine = QByteArray("=C3=A9").repeated(40000) + "=\r\nend\r\n";
    struct Case {
        const char *name;
        QByteArray body;
        TransferEncoding encoding;
        TextCharset charset;
    };
    const Case cases[] = {
        {"crAtTheSeam", fill + "\r\nb\rc\r\n\r", TransferEncoding::identity, TextCharset::utf8},
        {"crlfRunsAcrossSeams", QByteArray("x\r\n").repeated(70000), TransferEncoding::identity, TextCharset::utf8},
        {"sequenceAcrossTheSeam", fill + "é€\r\n", TransferEncoding::identity, TextCharset::utf8},
        {"innerByteOrderMarkKept", "\xEF\xBB\xBF" + fill.first(kPiece - 3) + "\xEF\xBB\xBFz",
         TransferEncoding::identity, TextCharset::utf8},
        {"base64GroupsAcrossSeams", encodeBase64Lines(utf8Text), TransferEncoding::base64, TextCharset::utf8},
        {"base64Latin1", encodeBase64Lines(QByteArray("caf\xE9\r\n").repeated(30000)), TransferEncoding::base64,
         TextCharset::latin1},
        {"quotedPrintableLongLine", longQpLine, TransferEncoding::quotedPrintable, TextCharset::utf8},
        {"quotedPrintableLines", encodeQuotedPrintable(utf8Text), TransferEncoding::quotedPrintable, TextCharset::utf8},
        {"notUtf8InTheLastPiece", fill + fill + "caf\xE9", TransferEncoding::identity, TextCharset::utf8OrLatin1},
        {"unfinishedSequenceAtTheEnd", fill + "\xE2\x82", TransferEncoding::identity, TextCharset::utf8OrLatin1},
        {"utf8OnlyWhenItIs", fill + "é\r\n", TransferEncoding::identity, TextCharset::utf8OrLatin1},
        {"asciiText", QByteArray("plain\r\n").repeated(20000), TransferEncoding::identity, TextCharset::ascii},
        {"empty", QByteArray(), TransferEncoding::base64, TextCharset::utf8},
        // Failures: the reader then takes its lenient path.
        {"malformedLate", fill + fill + "\xFF", TransferEncoding::identity, TextCharset::utf8},
        {"unfinishedSequence", fill + "\xE2\x82", TransferEncoding::identity, TextCharset::utf8},
        {"truncatedBase64", encodeBase64Lines(utf8Text).chopped(3), TransferEncoding::base64, TextCharset::utf8},
        {"strayEqualsLate", fill + "\r\n=ZZ\r\n", TransferEncoding::quotedPrintable, TextCharset::utf8},
        {"byteOutsideAscii", fill + "\xE9", TransferEncoding::identity, TextCharset::ascii},
        {"malformedInBase64", encodeBase64Lines(fill + fill + "\xC3("), TransferEncoding::base64, TextCharset::utf8},
        // Sequences a byte-level check might let through where the decoder refuses them.
        {"encodedSurrogate", fill + "\xED\xA0\x80", TransferEncoding::identity, TextCharset::utf8},
        {"overlongSlash", fill + "\xC0\xAF", TransferEncoding::identity, TextCharset::utf8},
        {"beyondUnicode", fill + "\xF4\x90\x80\x80", TransferEncoding::identity, TextCharset::utf8},
        {"nonCharacter", fill + "\xEF\xBF\xBE", TransferEncoding::identity, TextCharset::utf8},
        {"surrogateWithoutCharset", fill + "\xED\xA0\x80", TransferEncoding::identity, TextCharset::utf8OrLatin1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // nullopt marks a body that whole-body decoding rejects. For those bodies the one-pass
        // reader must throw rather than return text.
        std::optional<QString> expected;
        try {
            expected = wholeBodyText(c.body, c.encoding, c.charset);
        } catch (const core::FormatError &) {
        }
        // The body as its owner hands it over: its own memory, whose pages may go back as it is read.
        QByteArray handedOver(c.body.constData(), c.body.size());
        // Both the reader over a view and the one that releases pages as it reads must give
        // exactly the whole-body result.
        if (expected) {
            EXPECT_EQ(decodeBodyText(c.body, c.encoding, c.charset), *expected);
            EXPECT_EQ(decodeBodyTextReleasing(handedOver, c.encoding, c.charset), *expected);
        } else {
            // A failure must surface as FormatError from both readers, even when the bad byte sits
            // pieces after the start.
            EXPECT_THROW(decodeBodyText(c.body, c.encoding, c.charset), core::FormatError);
            EXPECT_THROW(decodeBodyTextReleasing(handedOver, c.encoding, c.charset), core::FormatError);
            // The lenient path reads the body next: not one byte of it may be gone.
            EXPECT_TRUE(handedOver == c.body);
        }
    }
}

// Strict quoted-printable accepts soft breaks ending in CRLF or bare LF, and drops unencoded
// trailing blanks. Any '=' not followed by two hex digits or a line break throws.
TEST(TransferEncoding, QuotedPrintableStrict) {
    struct Case {
        const char *name;
        QByteArray input;
        QByteArray output;  // empty with `fails`
        // Successful rows leave fails at its default of false and only give the expected output.
        bool fails = false;
    };
    const Case cases[] = {
        {"hexEscapes", "Caf=C3=A9", "Caf\xc3\xa9"},
        {"lowerCaseHex", "=c3=a9", "\xc3\xa9"},
        {"softBreakCrlf", "long=\r\nline", "longline"},
        {"softBreakLfWithPadding", "long= \t\nline", "longline"},
        {"softBreakAtEnd", "end=", "end"},
        {"trailingBlanksDropped", "a  \r\nb\t\n", "a\r\nb\n"},
        {"encodedBlankKept", "a=20\r\n", "a \r\n"},
        {"badEscape", "price =XY", "", true},
        {"equalsBeforeText", "a=b", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fails) {
            EXPECT_THROW(decodeQuotedPrintableStrict(c.input), core::FormatError);
        } else {
            EXPECT_EQ(decodeQuotedPrintableStrict(c.input), c.output);
        }
    }
}

// The encoder must keep every byte and keep lines within 76 characters plus CR. Its output must
// also decode back exactly under the strict decoder.
TEST(TransferEncoding, QuotedPrintableEncodingKeepsBytesAndLineLimit) {
    const QByteArray inputs[] = {
        QString::fromUtf8("مرحبا بالعالم ").repeated(20).toUtf8() + "\r\nnext line ends in blank \r\n",
        "a=b and tabs\tand " + QByteArray(200, 'x') + "\r\n.\r\nFrom me",
        "",
    };
    for (const auto &input : inputs) {
        const QByteArray encoded = encodeQuotedPrintable(input);
        for (const auto &line : encoded.split('\n')) {
            EXPECT_LE(line.size(), 77);
            // The strict decoder drops trailing blanks (see trailingBlanksDropped above). A blank
            // before a line break must therefore be escaped, or the round trip below would lose
            // it.
            EXPECT_FALSE(line.endsWith(" \r") || line.endsWith("\t\r"));
        }
        // The inputs cover a long non-ASCII line, a literal '=', a tab, a 200-byte run, a line
        // holding only '.', a last line without a line break, and empty input.
        EXPECT_EQ(decodeQuotedPrintableStrict(encoded), input);
    }
}

// The aliases show that lookup ignores case and surrounding blanks, as with " 8BIT ". The empty
// name maps to identity, while an unrecognised name maps to unknown rather than identity.
TEST(TransferEncoding, NamesAndAliases) {
    const std::pair<QByteArray, TransferEncoding> cases[] = {
        {"", TransferEncoding::identity},
        {"7bit", TransferEncoding::identity},
        {" 8BIT ", TransferEncoding::identity},
        {"binary", TransferEncoding::identity},
        {"none", TransferEncoding::identity},
        {"Base64", TransferEncoding::base64},
        {"b", TransferEncoding::base64},
        {"base-64", TransferEncoding::base64},
        {"Quoted-Printable", TransferEncoding::quotedPrintable},
        {"q", TransferEncoding::quotedPrintable},
        {"x-uuencode", TransferEncoding::unknown},
    };
    for (const auto &[name, expected] : cases) {
        // Printing the name identifies the failing alias, since this loop has no SCOPED_TRACE.
        EXPECT_EQ(transferEncodingFromName(name), expected) << name.constData();
    }
}

// Builds the list of names the lookup must resolve, in both its dashed and undashed spellings.
TEST(Charset, EveryNameOfTheAliasTableDecodes) {
    QStringList names = {"utf-8",    "utf8",       "us-ascii",        "ascii",       "latin-1",           "gbk",
                         "gb2312",   "gb-2312",    "cp-936",          "windows-936", "gb18030",           "chinese",
                         "csgb2312", "csgb231280", "csiso58gb231280", "iso-ir-58",   "x-mac-chinesesimp", "big5",
                         "big-5",    "koi8",       "koi8-r",          "koi8-u"};
    // Adds iso-8859-1 to iso-8859-16 in both spellings, leaving out 12.
    for (int n = 1; n <= 16; ++n) {
        if (n != 12) {
            names << QStringLiteral("iso-8859-%1").arg(n) << QStringLiteral("iso8859-%1").arg(n);
        }
    }
    // Adds windows-1250 to 1256 without 1255, and cp125n. The cp-125n form is added for each of
    // these except 1251.
    for (const int n : {0, 1, 2, 3, 4, 6}) {
        names << QStringLiteral("windows-125%1").arg(n) << QStringLiteral("cp125%1").arg(n);
        if (n != 1) {
            names << QStringLiteral("cp-125%1").arg(n);
        }
    }
    for (const auto &name : names) {
        SCOPED_TRACE(name.toStdString());
        // Upper-casing every name checks that lookup is case-insensitive. toLatin1 is enough
        // because all the names are ASCII.
        const auto charset = Charset::lookup(name.toUpper().toLatin1());
        ASSERT_TRUE(charset.has_value());
        // Plain ASCII text must decode unchanged in every charset listed, multi-byte ones
        // included.
        EXPECT_EQ(charset->decodeStrict("Plain text 123"), QStringLiteral("Plain text 123"));
    }
}

// Each charset decodes a short sample of its own encoding through the strict decoder.
TEST(Charset, DecodesTheirOwnBytes) {
    struct Case {
        const char *name;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"windows-1256", "\xe3\xd1\xcd\xc8\xc7", QStringLiteral(u"مرحبا")},
        {"iso-8859-6", "\xe5\xd1\xcd\xc8\xc7", QStringLiteral(u"مرحبا")},
        {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", QStringLiteral(u"Привет")},
        {"gb2312", "\xc4\xe3\xba\xc3", QStringLiteral(u"你好")},
        {"big5", "\xa7\x41\xa6\x6e", QStringLiteral(u"你好")},
        {"iso-8859-16", "\xaa\xde\xa4", QStringLiteral(u"ȘȚ€")},
        {"windows-1252", "\x80", QStringLiteral(u"€")},
        {"iso-2022-jp", "\x1b$B$3$s$K$A$O\x1b(B", QStringLiteral(u"こんにちは")},
        {"shift_jis", "\x82\xb1\x82\xf1", QStringLiteral(u"こん")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto charset = Charset::lookup(c.name);
        ASSERT_TRUE(charset.has_value());
        EXPECT_EQ(charset->decodeStrict(c.bytes), c.text);
    }
}

// Each sample is invalid or cut short in its charset. Strict decoding must throw, while lenient
// decoding still returns some text.
TEST(Charset, StrictRejectsWhatLenientReplaces) {
    const std::pair<const char *, QByteArray> cases[] = {
        {"utf-8", "ok \xff\xfe"},
        {"us-ascii", "caf\xe9"},
        {"big5", "\xa7"},
        {"gb2312", "\xc4"},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto charset = Charset::lookup(name);
        ASSERT_TRUE(charset.has_value());
        EXPECT_THROW(charset->decodeStrict(bytes), core::FormatError);
        EXPECT_FALSE(charset->decodeLenient(bytes).isEmpty());
    }
    // An unknown name and an empty name both give no charset at all, not a fallback.
    EXPECT_FALSE(Charset::lookup("x-no-such-charset"));
    EXPECT_FALSE(Charset::lookup(""));
}

// The rows show the expected behaviour. Whitespace only between adjacent encoded words is dropped,
// and bytes of one character split over two words are joined before decoding. Words with an
// unknown charset or a malformed shape stay literal, and raw non-ASCII headers fall back from
// UTF-8 to Latin-1.
TEST(EncodedWords, Decoding) {
    struct Case {
        const char *name;
        QByteArray raw;
        QString text;
    };
    const Case cases[] = {
        {"plain", "Hello world", "Hello world"},
        {"base64Utf8", "=?UTF-8?B?2LPZhNin2YU=?=", QStringLiteral(u"سلام")},
        {"qWithUnderscore", "=?iso-8859-1?q?Caf=E9_cr=E8me?=", QStringLiteral(u"Café crème")},
        {"blanksBetweenWordsDropped", "=?utf-8?q?a?= \r\n =?utf-8?q?b?=", "ab"},
        {"blanksBeforeTextKept", "=?utf-8?q?a?= b =?utf-8?q?c?=", "a b c"},
        {"characterSplitAcrossWords", "=?utf-8?B?2LM=?= =?utf-8?B?2YTYp9mF?=", QStringLiteral(u"سلام")},
        {"differentCharsets", "=?iso-8859-1?q?=E9?= =?utf-8?q?=C3=A9?=", QStringLiteral(u"éé")},
        {"unknownCharsetLeftAsIs", "=?x-klingon?q?Qapla?=", "=?x-klingon?q?Qapla?="},
        {"languageSuffix", "=?utf-8*en?q?hi?=", "hi"},
        {"notAWord", "price =?= 5 ?=", "price =?= 5 ?="},
        {"glued", "Re:=?utf-8?q?=C3=A9t=C3=A9?=", QStringLiteral(u"Re:été")},
        {"rawUtf8Header", "Caf\xc3\xa9", QStringLiteral(u"Café")},
        {"rawLatin1Header", "Caf\xe9", QStringLiteral(u"Café")},
        {"iso2022jp", "=?ISO-2022-JP?B?GyRCMnE1RBsoQg==?=", QStringLiteral(u"会議")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeEncodedWords(QByteArrayView(c.raw)), c.text);
    }
}

// Every subject must encode into folded lines of at most 79 bytes and decode back to the same
// text.
TEST(EncodedWords, UnstructuredHeaderEncoding) {
    const QString subjects[] = {
        QStringLiteral("Short ASCII subject"),
        QStringLiteral("A long plain subject line that certainly needs to be folded somewhere because it runs "
                       "well past the seventy-eight column limit of a header line"),
        QStringLiteral(u"اجتماع الغد في الساعة العاشرة صباحاً لمناقشة خطة العمل للربع القادم من السنة"),
        QStringLiteral(u"Mixed: café, 日本語, and emoji 😀 at the end"),
        QStringLiteral("Injected\r\nBcc: victim@example.com"),
        QStringLiteral("Looks encoded: =?utf-8?q?no?= but is literal"),
        QString(),
    };
    for (const auto &subject : subjects) {
        SCOPED_TRACE(subject.toStdString());
        const QByteArray encoded = encodeUnstructuredHeader(subject, 7);
        const QList<QByteArray> lines = encoded.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The first line is allowed 9 fewer bytes than the continuation lines.
            EXPECT_LE(lines[i].size() + (i == 0 ? 9 : 0), 79);
            if (i > 0) {
                EXPECT_TRUE(lines[i].startsWith(' ') || lines[i].startsWith('\t'));  // never a new header
            }
        }
        // Unfolding and decoding gives the subject back, line breaks turned into spaces.
        QByteArray unfolded = encoded;
        // Removing each CRLF leaves the folding blank in place. That is the unfolding the decoder
        // expects.
        unfolded.replace("\r\n", "");
        QString expected = subject;
        // CR and LF in the subject each become one space. "Injected\r\nBcc: ..." therefore comes
        // back as "Injected  Bcc: ..." with two spaces, on one header line.
        expected.replace(u'\r', u' ').replace(u'\n', u' ');
        EXPECT_EQ(decodeEncodedWords(QByteArrayView(unfolded)), expected);
    }
}

// The main value is lower-cased and parameter names are lower-cased. RFC 2231 sections, charsets
// and percent escapes are joined and decoded, and the starred form wins over a plain parameter of
// the same name.
TEST(HeaderParameters, ParsingTable) {
    struct Case {
        const char *name;
        QByteArray raw;
        QByteArray value;
        QList<MimeParameter> parameters;
    };
    const Case cases[] = {
        {"simple", "Text/Plain; Charset=UTF-8", "text/plain", {{"charset", "UTF-8"}}},
        {"quotedWithSemicolon",
         "attachment; filename=\"a;b.txt\"; size=3",
         "attachment",
         {{"filename", "a;b.txt"}, {"size", "3"}}},
        {"escapedQuote", "attachment; filename=\"say \\\"hi\\\".txt\"", "attachment", {{"filename", "say \"hi\".txt"}}},
        {"rfc2231Charset",
         "attachment; filename*=utf-8''%E2%82%AC%20rates.pdf",
         "attachment",
         {{"filename", QStringLiteral(u"€ rates.pdf")}}},
        {"rfc2231Continuations",
         "attachment; filename*1=\"part two.txt\"; filename*0*=iso-8859-1'fr'caf%E9%20",
         "attachment",
         {{"filename", QStringLiteral(u"café part two.txt")}}},
        {"rfc2231WinsOverPlain",
         "attachment; filename=\"fallback.txt\"; filename*=UTF-8''r%C3%A9el.txt",
         "attachment",
         {{"filename", QStringLiteral(u"réel.txt")}}},
        {"rfc2047InValue",
         "image/png; name=\"=?UTF-8?B?2LXZiNix2Kk=?=.png\"",
         "image/png",
         {{"name", QStringLiteral(u"صورة.png")}}},
        {"noParameters", "multipart/mixed", "multipart/mixed", {}},
        {"garbage", ";;=;x; =y; boundary=abc", "", {{"x", ""}, {"boundary", "abc"}}},
        {"unterminatedQuote", "text/plain; name=\"open", "text/plain", {{"name", "open"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterizedValue parsed = parseParameterizedValue(c.raw);
        EXPECT_EQ(parsed.value, c.value);
        // The garbage case checks only the value and that boundary survives. The other parameters
        // parsed from the junk are not compared.
        if (QByteArrayView(c.name) == "garbage") {
            EXPECT_EQ(parsed.parameter("boundary"), QStringLiteral("abc"));
            continue;
        }
        EXPECT_EQ(parsed.parameters, c.parameters);
    }
}

// Only a plain ASCII name without quotes, backslashes or line breaks may be written as a quoted
// plain parameter. Every other name goes into the RFC 2231 form.
TEST(HeaderParameters, EncodingChoosesPlainOrRfc2231) {
    const QString names[] = {
        QStringLiteral("report.pdf"),
        QStringLiteral("say \"hi\".txt"),
        QStringLiteral("back\\slash.txt"),
        QStringLiteral(u"تقرير الربع الأول.pdf"),
        QStringLiteral(u"a very long name with ünïcödé characters that must be split into several "
                       "continuation sections of the parameter.docx"),
        QStringLiteral("line\r\nbreak.txt"),
        QStringLiteral("=?utf-8?q?looks_encoded?=.txt"),
        QString(12000, QChar(0x0645)),  // more than a thousand continuation sections
    };
    for (const auto &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QList<QByteArray> pieces = encodeParameter("filename", name);
        for (const auto &piece : pieces) {
            // No piece may carry CR or LF, so a file name can never break the header.
            EXPECT_FALSE(piece.contains('\r') || piece.contains('\n'));
            // Pieces stay within 200 bytes, so a long name is spread over many continuation
            // sections.
            EXPECT_LE(piece.size(), 200);
        }
        const bool plain = name == QStringLiteral("report.pdf");
        EXPECT_EQ(pieces.first().startsWith("filename=\""), plain);
        // Joining the pieces with "; " and parsing them back must rebuild the exact name. This
        // holds even for the 12000-character name split over more than a thousand sections.
        const ParameterizedValue parsed = parseParameterizedValue("attachment; " + pieces.join("; "));
        EXPECT_EQ(parsed.parameter("filename"), name);
    }
}

}  // namespace
}  // namespace qm::data::mime
