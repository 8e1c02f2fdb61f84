#include "data/mime/header_list.h"

#include "data/mime/encoded_words.h"
#include "data/mime/lexical.h"

#include <algorithm>
#include <cstring>

namespace qm::data::mime {

namespace {

// No header line is longer than this, so a longer name without its colon is no header: the line is refused
// there instead of at its end, however long it runs.
constexpr qsizetype kMaxLineLength = 998;

// A header line starts with printable non-blank characters and has a colon before any blank
// (obsolete syntax also allows blanks between the name and the colon).
qsizetype headerNameEnd(QByteArrayView line) {
    qsizetype i = 0;
    const qsizetype limit = std::min(line.size(), kMaxLineLength);
    while (i < limit) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == ':') {
            break;
        }
        if (c <= 32 || c >= 127) {
            // Allow "Name  :" but nothing else after a blank.
            qsizetype j = i;
            while (j < limit && isBlank(line[j])) {
                ++j;
            }
            if (j < limit && line[j] == ':' && i > 0 && isBlank(line[i])) {
                return i;
            }
            return -1;
        }
        ++i;
    }
    return (i > 0 && i < line.size() && line[i] == ':') ? i : -1;
}

// "name=..." as a parameter of a Content-Type or Content-Disposition would start.
bool looksLikeParameter(QByteArrayView line) {
    qsizetype i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const bool tokenChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                               c == '_' || c == '.' || c == '*';
        if (!tokenChar) {
            break;
        }
        ++i;
    }
    const qsizetype nameEnd = i;
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    return nameEnd > 0 && i < line.size() && line[i] == '=';
}

bool endsWithSemicolon(QByteArrayView line) {
    qsizetype end = line.size();
    while (end > 0 && isBlank(line[end - 1])) {
        --end;
    }
    return end > 0 && line[end - 1] == ';';
}

enum class LineKind { field, continuation, other };

// What one line of a header block is. `first` marks the block's first line, `openParameters` a field so far
// ending in ";" (its parameters go on). For a field, `nameStart` is where its name begins.
LineKind classifyLine(QByteArrayView line, bool first, bool openParameters, qsizetype &nameStart) {
    nameStart = 0;
    if (!line.isEmpty() && isBlank(line[0])) {
        if (!first) {
            return LineKind::continuation;
        }
        // A folded first line has nothing to continue: the header block is indented oddly, not absent.
        while (nameStart < line.size() && isBlank(line[nameStart])) {
            ++nameStart;
        }
        return headerNameEnd(line.sliced(nameStart)) >= 0 ? LineKind::field : LineKind::other;
    }
    if (line.startsWith("--")) {
        return LineKind::other;  // a boundary delimiter
    }
    if (headerNameEnd(line) >= 0) {
        return LineKind::field;
    }
    // Parameters wrapped onto a line without the folding blank.
    if (openParameters && looksLikeParameter(line)) {
        return LineKind::continuation;
    }
    return LineKind::other;
}

// One line at a time: the content (without CR LF) and where the next line begins.
struct Line {
    QByteArrayView text;
    qsizetype next = 0;
};

Line lineAt(QByteArrayView data, qsizetype pos) {
    const void *hit = std::memchr(data.data() + pos, '\n', size_t(data.size() - pos));
    const qsizetype lf = hit ? static_cast<const char *>(hit) - data.data() : data.size();
    qsizetype end = lf;
    if (end > pos && data[end - 1] == '\r') {
        --end;
    }
    return Line{data.sliced(pos, end - pos), hit ? lf + 1 : data.size()};
}

}  // namespace

std::optional<QByteArray> HeaderList::value(QByteArrayView name) const {
    for (const auto &field : m_fields) {
        if (sameName(field.name, name)) {
            return field.value;
        }
    }
    return std::nullopt;
}

std::optional<QString> HeaderList::text(QByteArrayView name) const {
    auto raw = value(name);
    if (!raw) {
        return std::nullopt;
    }
    return decodeEncodedWords(*raw);
}

QList<QByteArray> HeaderList::values(QByteArrayView name) const {
    QList<QByteArray> found;
    for (const auto &field : m_fields) {
        if (sameName(field.name, name)) {
            found.append(field.value);
        }
    }
    return found;
}

HeaderBounds findHeaderBounds(QByteArrayView entity) {
    const qsizetype size = entity.size();
    qsizetype pos = 0;
    qsizetype headerEnd = 0;
    bool openParameters = false;
    while (pos < size) {
        const Line line = lineAt(entity, pos);
        if (line.text.isEmpty()) {
            return {headerEnd, line.next};
        }
        qsizetype nameStart = 0;
        switch (classifyLine(line.text, pos == 0, openParameters, nameStart)) {
            case LineKind::field:
            case LineKind::continuation:
                openParameters = endsWithSemicolon(line.text);
                break;
            case LineKind::other:
                // Neither a header nor a blank line: the body (or a boundary) starts here.
                return {headerEnd, pos};
        }
        headerEnd = pos + line.text.size();
        pos = line.next;
    }
    return {size, size};
}

HeaderList parseHeaderBlock(QByteArrayView block) {
    QList<HeaderField> fields;
    qsizetype current = -1;  // index of the field that continuation lines extend
    bool openParameters = false;
    qsizetype pos = 0;
    while (pos < block.size()) {
        const Line line = lineAt(block, pos);
        const bool first = pos == 0;
        pos = line.next;
        if (line.text.isEmpty()) {
            current = -1;
            continue;
        }
        qsizetype nameStart = 0;
        switch (classifyLine(line.text, first, current >= 0 && openParameters, nameStart)) {
            case LineKind::continuation:
                if (current >= 0) {
                    QByteArray &value = fields[current].value;
                    if (!isBlank(line.text[0])) {
                        value.append(' ');  // a wrapped parameter line lost its folding blank
                    }
                    // Unfolding removes only the line break.
                    value.append(line.text.data(), line.text.size());
                    openParameters = endsWithSemicolon(line.text);
                }
                break;
            case LineKind::field: {
                const QByteArrayView text = line.text.sliced(nameStart);
                const qsizetype nameEnd = headerNameEnd(text);
                const qsizetype colon = text.indexOf(':', nameEnd);
                fields.append(HeaderField{text.first(nameEnd).toByteArray(), text.sliced(colon + 1).toByteArray()});
                current = fields.size() - 1;
                openParameters = endsWithSemicolon(text);
                break;
            }
            case LineKind::other:
                current = -1;  // garbage line: skipped, and so are its continuations
                break;
        }
    }
    for (auto &field : fields) {
        field.value = field.value.trimmed();
    }
    return HeaderList(std::move(fields));
}

}  // namespace qm::data::mime
