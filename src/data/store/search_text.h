#pragma once

// The text side of local search: the fold applied to documents and queries alike, the FTS5 tokenizer that
// applies it ("qm_fold"), and the MATCH expression built from what the user typed.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace qm::data::store {

// Case fold, NFKD, combining marks dropped (Latin accents, Arabic harakat), tatweel dropped, alef forms to bare
// alef, alef maksura to yeh, teh marbuta to heh.
QString foldForSearch(const QString &text);

// The words of `text` as ICU's word breaks find them (letters, numbers, ideographs; no spaces or punctuation),
// unfolded.
QStringList searchWords(const QString &text);

// The words of a query as FTS5 MATCH terms: each quoted, so that nothing typed is read as query syntax, the last
// one as a prefix. Empty when the text holds no word.
QStringList matchTerms(const QString &text);

// A MATCH expression for FTS5 from the user's text: every word quoted, so that nothing typed is read as query
// syntax, all required, the last one as a prefix. Empty when the text holds no word.
QString matchExpression(const QString &text);

// Registers the "qm_fold" tokenizer on the connection. Throws core::StorageError on failure.
void registerFoldTokenizer(sqlite3 *db);

}  // namespace qm::data::store
