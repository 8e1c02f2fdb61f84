/*
 * Follows the Windows light or dark choice for apps. RegistryAppearance reads "AppsUseLightTheme"
 * from the current user's Personalize key when it is built, and falls back to the toolkit's guess
 * when the value is missing or is not a number. It then installs itself as a native event filter
 * on the application and re-reads the value on each WM_SETTINGCHANGE that names
 * "ImmersiveColorSet". It emits changed only when the brightness really differs. The
 * QCoreApplication instance must exist for the whole life of the object, since both the
 * constructor and the destructor dereference it.
 */
#include "ui/theme/system_appearance.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSettings>

#include <optional>
#include <string_view>

#include <windows.h>

namespace qm::ui {

namespace {

// The user's "AppsUseLightTheme" value, re-read when Windows announces a change of the colour set.
class RegistryAppearance : public SystemAppearance, public QAbstractNativeEventFilter {
public:
    // The starting value is computed before the filter is installed, so no setting message can
    // reach the object before m_current holds a brightness.
    RegistryAppearance() : m_current(read().value_or(toolkitBrightness())) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RegistryAppearance() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    core::theme::Brightness current() const override { return m_current; }

    // Returns false on every path, so the message is never swallowed and Qt and any other filters
    // still receive it.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        // lParam of this message points to a wide string naming the changed area; a null lParam
        // carries no name and is skipped.
        if (msg->message != WM_SETTINGCHANGE || msg->lParam == 0)
            return false;
        if (std::wstring_view(reinterpret_cast<const wchar_t *>(msg->lParam)) != L"ImmersiveColorSet")
            return false;
        // A failed read keeps the current value and emits nothing.
        const auto next = read();
        if (next && *next != m_current) {
            m_current = *next;
            emit changed(m_current);
        }
        return false;
    }

private:
    static std::optional<core::theme::Brightness> read() {
        const QSettings personalize(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
            QSettings::NativeFormat);
        const QVariant value = personalize.value(QStringLiteral("AppsUseLightTheme"));
        bool ok = false;
        const int light = value.toInt(&ok);
        if (!value.isValid() || !ok)
            return std::nullopt;
        // Only 0 means dark; any other number, such as 1, counts as light.
        return light == 0 ? core::theme::Brightness::dark : core::theme::Brightness::light;
    }

    core::theme::Brightness m_current;
};

}  // namespace

std::unique_ptr<SystemAppearance> createSystemAppearance() {
    return std::make_unique<RegistryAppearance>();
}

}  // namespace qm::ui
