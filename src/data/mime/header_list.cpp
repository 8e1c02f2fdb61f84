#include "data/mime/header_list.h"

#include "data/mime/encoded_words.h"

#include <cstring>

namespace qm::data::mime {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A header line starts with printable non-blank characters and has a colon before any blank
// (obsolete syntax also allows blanks between the name and the colon).
qsizetype headerNameEnd(QByteArrayView line) {
    qsizetype i = 0;
    while (i < line.size()) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == ':') {
            break;
        }
        if (c <= 32 || c >= 127) {
            // Allow "Name  :" but nothing else after a blank.
            qsizetype j = i;
            while (j < line.size() && isBlank(line[j])) {
                ++j;
            }
            if (j < line.size() && line[j] == ':' && i > 0 && isBlank(line[i])) {
                return i;
            }
            return -1;
        }
        ++i;
    }
    return (i > 0 && i < line.size()) ? i : -1;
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
    if (size == 0) {
        return {0, 0};
    }
    // No header block at all: the entity starts with the empty line.
    if (entity[0] == '\n') {
        return {0, 1};
    }
    if (entity[0] == '\r' && size > 1 && entity[1] == '\n') {
        return {0, 2};
    }
    const char *data = entity.data();
    qsizetype from = 0;
    while (from < size) {
        const void *hit = std::memchr(data + from, '\n', size_t(size - from));
        if (!hit) {
            break;
        }
        const qsizetype lf = static_cast<const char *>(hit) - data;
        const qsizetype lineEnd = (lf > 0 && data[lf - 1] == '\r') ? lf - 1 : lf;
        if (lf + 1 < size && data[lf + 1] == '\n') {
            return {lineEnd, lf + 2};
        }
        if (lf + 2 < size && data[lf + 1] == '\r' && data[lf + 2] == '\n') {
            return {lineEnd, lf + 3};
        }
        from = lf + 1;
    }
    return {size, size};
}

HeaderList parseHeaderBlock(QByteArrayView block) {
    QList<HeaderField> fields;
    qsizetype current = -1;  // index of the field that continuation lines extend
    const qsizetype size = block.size();
    qsizetype pos = 0;
    while (pos < size) {
        const void *hit = std::memchr(block.data() + pos, '\n', size_t(size - pos));
        const qsizetype lf = hit ? static_cast<const char *>(hit) - block.data() : size;
        qsizetype end = lf;
        if (end > pos && block[end - 1] == '\r') {
            --end;
        }
        const QByteArrayView line = block.sliced(pos, end - pos);
        pos = lf + 1;
        if (line.isEmpty()) {
            current = -1;
            continue;
        }
        if (isBlank(line[0])) {
            // Continuation of a folded field: unfolding removes only the line break.
            if (current >= 0) {
                fields[current].value.append(line.data(), line.size());
            }
            continue;
        }
        const qsizetype nameEnd = headerNameEnd(line);
        if (nameEnd < 0) {
            current = -1;  // garbage line: skipped, and so are its continuations
            continue;
        }
        qsizetype colon = nameEnd;
        while (colon < line.size() && line[colon] != ':') {
            ++colon;
        }
        fields.append(HeaderField{line.first(nameEnd).toByteArray(), line.sliced(colon + 1).toByteArray()});
        current = fields.size() - 1;
    }
    for (auto &field : fields) {
        field.value = field.value.trimmed();
    }
    return HeaderList(std::move(fields));
}

}  // namespace qm::data::mime
