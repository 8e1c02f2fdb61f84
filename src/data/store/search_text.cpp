/*
 * Folds text for local search and feeds it to SQLite's FTS5 through a custom tokenizer, so stored
 * mail and typed queries are folded the same way. registerFoldTokenizer hands FTS5 three
 * callbacks: createTokenizer makes a FoldTokenizer with its own word iterator, tokenize walks ICU
 * word breaks and emits each folded word, and deleteTokenizer frees it. The query side splits the
 * user's text into the same ICU words and quotes them into a MATCH expression. The words are left
 * unfolded there, because FTS5 runs the same tokenizer over the query. The tokenizer must be
 * registered on a connection before any table using "qm_fold" is created or read on it.
 */
#include "data/store/search_text.h"

#include "core/errors/errors.h"
#include "data/store/sqlite.h"

#include <sqlite3.h>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>
#include <string>

namespace qm::data::store {

namespace {

// QString and ICU both hold UTF-16 code units, so the buffer is reinterpreted rather than
// converted.
icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Folds case before NFKD, so "Élan" becomes "élan", then "e" + combining acute + "lan", and
// dropping the mark leaves "elan". If ICU fails, the text is returned at the last stage that
// succeeded, so a failure yields less folding, never an exception.
icu::UnicodeString foldIcu(const icu::UnicodeString &input) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) {
        return input;
    }
    icu::UnicodeString folded = input;
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString decomposed = nfkd->normalize(folded, status);
    if (U_FAILURE(status)) {
        return folded;
    }
    icu::UnicodeString out;
    // Walks by code point rather than by UTF-16 unit, so characters outside the BMP are kept
    // whole.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK || c == 0x0640) {
            continue;  // harakat, accents, hamza above/below, tatweel
        }
        switch (c) {
            case 0x0622:  // alef with madda (kept composed by nothing, but cheap to be sure)
            case 0x0623:
            case 0x0625:
            case 0x0671:  // alef wasla has no decomposition
                out.append(UChar32(0x0627));
                break;
            case 0x0649:
                out.append(UChar32(0x064A));
                break;
            case 0x0629:
                out.append(UChar32(0x0647));
                break;
            default:
                out.append(c);
        }
    }
    return out;
}

// Any byte of 0x80 or above starts a multi-byte UTF-8 sequence, so one such byte sends the word
// down the ICU path.
bool isAscii(const char *bytes, int size) {
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// A word iterator of the root locale; making one costs far more than resetting it, so each user keeps its own.
std::unique_ptr<icu::BreakIterator> newWordIterator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        throw core::StorageError(QStringLiteral("Mail store: no word breaks (%1)").arg(u_errorName(status)));
    }
    return words;
}

// Statuses below this limit mark spans of spaces or punctuation. Statuses at or above it mark
// letters, numbers, kana or ideographs.
bool isWord(int32_t ruleStatus) {
    return ruleStatus >= UBRK_WORD_NONE_LIMIT;
}

// Calls `onWord(start, end)` with the UTF-8 byte range of each word of `text`.
template <typename Emit>
void forEachWord(icu::BreakIterator &words, const char *text, int size, Emit &&onWord) {
    UErrorCode status = U_ZERO_ERROR;
    // Break positions on a UTF-8 UText are byte offsets into `text`, which is what FTS5 wants. If
    // opening fails, no word is reported and the caller sees an empty text.
    UText *ut = utext_openUTF8(nullptr, text, size, &status);
    if (U_FAILURE(status)) {
        return;
    }
    words.setText(ut, status);
    if (U_SUCCESS(status)) {
        int32_t start = words.first();
        // Each pair of adjacent breaks is one span. A false return from onWord stops the walk
        // early.
        for (int32_t end = words.next(); end != icu::BreakIterator::DONE; start = end, end = words.next()) {
            if (isWord(words.getRuleStatus()) && !onWord(start, end)) {
                break;
            }
        }
    }
    // The iterator keeps a pointer to the text: detach it before the text goes.
    words.setText(icu::UnicodeString());
    utext_close(ut);
}

// The tokenizer: the text's words, each folded, reported with byte offsets into the original text so that
// highlight() and snippet() mark what was stored.
struct FoldTokenizer {
    std::unique_ptr<icu::BreakIterator> words = newWordIterator();
    std::string buffer;
};

// Any exception, such as the word iterator failing to open, must not cross into SQLite's C code,
// so it becomes SQLITE_ERROR.
int createTokenizer(void *, const char **, int, Fts5Tokenizer **out) {
    try {
        *out = reinterpret_cast<Fts5Tokenizer *>(new FoldTokenizer);
        return SQLITE_OK;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

void deleteTokenizer(Fts5Tokenizer *tokenizer) {
    delete reinterpret_cast<FoldTokenizer *>(tokenizer);
}

int tokenize(Fts5Tokenizer *tokenizer, void *context, int, const char *text, int size,
             int (*token)(void *, int, const char *, int, int, int)) {
    auto &self = *reinterpret_cast<FoldTokenizer *>(tokenizer);
    int rc = SQLITE_OK;
    forEachWord(*self.words, text, size, [&](int32_t start, int32_t end) {
        const char *word = text + start;
        const int length = end - start;
        std::string &folded = self.buffer;
        // For pure ASCII, the case fold is plain lowercasing and NFKD changes nothing, so the ICU
        // round trip is skipped.
        if (isAscii(word, length)) {
            folded.assign(word, size_t(length));
            for (char &c : folded) {
                if (c >= 'A' && c <= 'Z') {
                    c = char(c - 'A' + 'a');
                }
            }
        } else {
            icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(word, length));
            folded.clear();
            foldIcu(unicode).toUTF8String(folded);
        }
        if (folded.empty()) {
            return true;  // a word of marks only
        }
        // FTS5 gets the folded bytes with the original byte range, so highlight() and snippet()
        // mark the text as it was stored. A non-OK code from FTS5 stops the walk and is returned
        // as is.
        rc = token(context, 0, folded.data(), int(folded.size()), start, end);
        return rc == SQLITE_OK;
    });
    return rc;
}

}  // namespace

QString foldForSearch(const QString &text) {
    return fromIcu(foldIcu(toIcu(text)));
}

QStringList searchWords(const QString &text) {
    // One iterator per thread, because an ICU BreakIterator holds per-text state and cannot be
    // shared between threads.
    static thread_local std::unique_ptr<icu::BreakIterator> words = newWordIterator();
    const QByteArray utf8 = text.toUtf8();
    QStringList out;
    forEachWord(*words, utf8.constData(), int(utf8.size()), [&](int32_t start, int32_t end) {
        out.append(QString::fromUtf8(utf8.constData() + start, end - start));
        return true;
    });
    return out;
}

QStringList matchTerms(const QString &text) {
    QStringList terms;
    for (const QString &word : searchWords(text)) {
        // A word that folds to nothing produces no token, so a term for it could never match. It
        // is dropped here as the tokenizer drops it.
        if (foldForSearch(word).isEmpty()) {
            continue;
        }
        QString quoted = word;
        // Inside an FTS5 string a double quote is written twice. Typing `Café au` gives "Café"
        // "au"*, which FTS5 reads as both required, with the last one as a prefix.
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        terms.append(QLatin1Char('"') + quoted + QLatin1Char('"'));
    }
    if (!terms.isEmpty()) {
        terms.last().append(QLatin1Char('*'));
    }
    return terms;
}

QString matchExpression(const QString &text) {
    return matchTerms(text).join(QLatin1Char(' '));
}

void registerFoldTokenizer(sqlite3 *db) {
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    // Passing a pointer typed "fts5_api_ptr" to fts5() is how SQLite hands out its FTS5 API.
    // finalize returns the step's error, if there was one.
    int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
        rc = sqlite3_finalize(statement);
    }
    // The three-callback fts5_tokenizer layout is the one used here, and the check demands API
    // version 2 or later.
    if (rc != SQLITE_OK || api == nullptr || api->iVersion < 2) {
        throw core::StorageError(QStringLiteral("Mail store: SQLite has no FTS5"));
    }
    fts5_tokenizer methods{&createTokenizer, &deleteTokenizer, &tokenize};
    sql::check(api->xCreateTokenizer(api, "qm_fold", nullptr, &methods, nullptr), db, "register tokenizer");
}

}  // namespace qm::data::store
