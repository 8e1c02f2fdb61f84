#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace qm::data::storage {

// The per-user key-value preference store: one JSON object in one file, read once and kept in memory. Every
// write is persisted before it returns, atomically, so a crash leaves either the old or the new file.
// Values are typed: text, integer or floating-point (JSON keeps 260 and 260.0 apart). Reading a value with
// the wrong getter for what is stored is a FormatError.
class PreferenceStore {
public:
    // Reads the file. A file that cannot be read or parsed is renamed aside with a time-stamp suffix and the
    // store starts empty. When it cannot be renamed either, StorageError: the file is left as it is.
    explicit PreferenceStore(QString filePath);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore &) = delete;
    PreferenceStore &operator=(const PreferenceStore &) = delete;

    // preferences.json in the application's per-user data folder.
    static QString defaultFilePath();

    const QString &filePath() const { return m_filePath; }

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    // The stored value as compact JSON text, whatever its type.
    std::optional<QString> getJsonText(const QString &key) const;

    // Each throws IoError when the file cannot be written; the store then keeps its previous content.
    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void remove(const QString &key);

private:
    const nlohmann::ordered_json *find(const QString &key) const;
    void put(const QString &key, nlohmann::ordered_json value);
    void persist(const nlohmann::ordered_json &content) const;
    void load();

    QString m_filePath;
    std::unique_ptr<nlohmann::ordered_json> m_values;  // always an object
};

// How repositories reach the store: asked on every call, so the store is opened only when first needed.
using PreferenceStoreAccess = std::function<std::shared_ptr<PreferenceStore>()>;

// Access to a store that is already open.
inline PreferenceStoreAccess accessTo(std::shared_ptr<PreferenceStore> store) {
    return [store = std::move(store)] { return store; };
}

}  // namespace qm::data::storage
