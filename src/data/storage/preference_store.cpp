/*
 * Holds the user's preferences as one JSON object loaded from a file at construction. Getters look
 * keys up in memory and check the stored JSON type. Each setter builds a changed copy, persists it
 * through QSaveFile, and only then swaps it in, so the memory and the file agree even when a write
 * fails. A file that cannot be loaded is renamed aside; if that rename fails, construction throws,
 * so nothing can overwrite the file later.
 */
#include "data/storage/preference_store.h"

#include "core/errors/errors.h"
#include "core/logging/app_logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <limits>

namespace qm::data::storage {

using nlohmann::ordered_json;

namespace {

const core::AppLogger &log() {
    static const core::AppLogger logger{QStringLiteral("Preferences")};
    return logger;
}

// Keys are stored as UTF-8, the form QString::toStdString gives.
std::string keyOf(const QString &key) {
    return key.toStdString();
}

core::FormatError wrongType(const char *expected) {
    return core::FormatError(QStringLiteral("Stored preference is not %1").arg(QLatin1String(expected)));
}

}  // namespace

// Starting from an empty object means a missing or moved-aside file leaves a usable, empty store;
// load() may still throw StorageError from here.
PreferenceStore::PreferenceStore(QString filePath)
    : m_filePath(std::move(filePath)), m_values(std::make_unique<ordered_json>(ordered_json::object())) {
    load();
}

PreferenceStore::~PreferenceStore() = default;

QString PreferenceStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
}

// A missing file is not an error, and nothing is written until the first set or remove.
void PreferenceStore::load() {
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            throw core::IoError(QStringLiteral("Preference file cannot be opened"));
        }
        const QByteArray bytes = file.readAll();
        file.close();
        // This parse throws on broken JSON; the first catch below takes that.
        auto parsed = ordered_json::parse(bytes.constBegin(), bytes.constEnd());
        if (!parsed.is_object()) {
            throw core::FormatError(QStringLiteral("Preference file is not an object"));
        }
        *m_values = std::move(parsed);
        return;
    } catch (const ordered_json::exception &) {
        // The parser's message may quote file content, so only an empty FormatError is logged.
        log().error(QStringLiteral("Preference file unreadable"), core::FormatError(QString()));
    } catch (const core::Error &e) {
        log().error(QStringLiteral("Preference file unreadable"), e);
    }
    // Keep the damaged file for inspection and start afresh. A file that stays where it is must not be
    // overwritten by the next write: it may hold every account, and the obstacle (a lock held by a scanner
    // or a sync tool) may be gone at the next start.
    file.close();
    // The aside name is the original path plus ".unreadable-" and a UTC stamp down to
    // milliseconds, so repeated failures seldom collide.
    const QString aside = m_filePath + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // If the rename fails, the exception leaves the store unbuilt, so no later persist() can
    // replace the file that still holds the data.
    if (!QFile::rename(m_filePath, aside)) {
        const core::StorageError failure(QStringLiteral("Preference file can be neither read nor moved aside"));
        log().error(QStringLiteral("Preference file could not be moved aside"), failure);
        throw failure;
    }
}

// A key holding JSON null counts as absent for every getter, contains() and keys().
const ordered_json *PreferenceStore::find(const QString &key) const {
    const auto it = m_values->find(keyOf(key));
    return it == m_values->end() || it->is_null() ? nullptr : &*it;
}

std::optional<QString> PreferenceStore::getString(const QString &key) const {
    const auto *value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw wrongType("a text");
    }
    return QString::fromStdString(value->get<std::string>());
}

// Floats are refused even when whole: 260.0 throws here. Unsigned values above the largest qint64
// also throw instead of wrapping.
std::optional<qint64> PreferenceStore::getInt(const QString &key) const {
    const auto *value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        const bool fits = !value->is_number_unsigned() ||
                          value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
        if (fits) {
            return value->get<qint64>();
        }
    }
    throw wrongType("an integer");
}

// The counterpart of getInt: a stored 260 is an integer and throws here.
std::optional<double> PreferenceStore::getDouble(const QString &key) const {
    const auto *value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number_float()) {
        throw wrongType("a floating-point number");
    }
    return value->get<double>();
}

bool PreferenceStore::contains(const QString &key) const {
    return find(key) != nullptr;
}

// Keys come back in the file's order, which ordered_json keeps, with null-valued keys left out.
QStringList PreferenceStore::keys() const {
    QStringList result;
    for (auto it = m_values->cbegin(); it != m_values->cend(); ++it) {
        if (!it->is_null()) {
            result.append(QString::fromStdString(it.key()));
        }
    }
    return result;
}

// Works for any type, so callers can keep a value that the typed getters refuse.
std::optional<QString> PreferenceStore::getJsonText(const QString &key) const {
    const auto *value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return QString::fromStdString(value->dump());
}

void PreferenceStore::setString(const QString &key, const QString &value) {
    put(key, value.toStdString());
}

void PreferenceStore::setInt(const QString &key, qint64 value) {
    put(key, value);
}

void PreferenceStore::setDouble(const QString &key, double value) {
    put(key, value);
}

void PreferenceStore::remove(const QString &key) {
    // An absent key writes nothing. This check, unlike find(), also sees keys whose value is null,
    // so those get removed.
    if (!m_values->contains(keyOf(key))) {
        return;
    }
    // Editing a copy means a failing persist() leaves m_values as it was.
    auto next = *m_values;
    next.erase(keyOf(key));
    persist(next);
    *m_values = std::move(next);
}

void PreferenceStore::put(const QString &key, ordered_json value) {
    auto next = *m_values;
    // An existing key is replaced where it stands in the object; a new key goes last.
    next[keyOf(key)] = std::move(value);
    persist(next);
    *m_values = std::move(next);
}

void PreferenceStore::persist(const ordered_json &content) const {
    // The folder is created on every write, so a deleted data folder comes back.
    const QString dir = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(dir)) {
        throw core::IoError(QStringLiteral("Preference folder cannot be created"));
    }
    // QSaveFile writes to a temporary file and renames it over the target only on commit(), which
    // gives the old-or-new guarantee.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        throw core::IoError(QStringLiteral("Preference file cannot be written"));
    }
    // The file names the user's accounts: keep it to the user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Invalid UTF-16 in a value (a lone surrogate) is replaced rather than failing the whole write.
    const std::string text = content.dump(2, ' ', false, ordered_json::error_handler_t::replace);
    // A short write or a failed commit leaves the old file in place, and the caller's copy is
    // dropped.
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        throw core::IoError(QStringLiteral("Preference file cannot be written"));
    }
}

}  // namespace qm::data::storage
