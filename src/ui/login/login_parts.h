#pragma once

#include "l10n/app_localizations.h"
#include "services/login_service.h"

#include <QList>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qm::ui {

// The address and password fields with their labels; the password can be shown while typed.
class CredentialFields : public QWidget {
    Q_OBJECT
public:
    explicit CredentialFields(QWidget *parent = nullptr);

    QLineEdit *email() const { return m_email; }
    QLineEdit *password() const { return m_password; }
    void retranslate(const l10n::AppLocalizations &texts);

Q_SIGNALS:
    // Enter in the password field.
    void submitted();

protected:
    void changeEvent(QEvent *event) override;

private:
    void setPasswordHidden(bool hidden);
    // Icons are drawn in the muted text colour, so they follow a change of theme.
    void placeAtSign();
    void paintIcons();

    const l10n::AppLocalizations *m_texts = nullptr;
    bool m_passwordHidden = true;
    QLabel *m_emailLabel;
    QLineEdit *m_email;
    QAction *m_atSign;
    QLabel *m_passwordLabel;
    QLineEdit *m_password;
    QAction *m_lock;
    QAction *m_togglePassword;
};

// The fields for servers set up by hand, opened by the "Other settings" link above them.
class ManualServersForm : public QWidget {
    Q_OBJECT
public:
    explicit ManualServersForm(QWidget *parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    services::ManualServers servers() const;
    void retranslate(const l10n::AppLocalizations &texts);
    // The link, then the fields, in Tab order.
    QList<QWidget *> focusChain() const;

private:
    struct ServerFields {
        QLabel *title = nullptr;
        QLabel *hostLabel = nullptr;
        QLineEdit *host = nullptr;
        QLabel *portLabel = nullptr;
        QSpinBox *port = nullptr;
        QLabel *securityLabel = nullptr;
        QComboBox *security = nullptr;
    };
    void buildFields();

    bool m_open = false;
    QPushButton *m_link;
    QWidget *m_fields;
    ServerFields m_imap;
    ServerFields m_smtp;
    QLabel *m_userNameLabel = nullptr;
    QLineEdit *m_userName = nullptr;
};

// While the user signs in in the browser: where to look, and a way out.
class BrowserWaitStep : public QWidget {
    Q_OBJECT
public:
    explicit BrowserWaitStep(QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    void retranslate(const l10n::AppLocalizations &texts);

Q_SIGNALS:
    void cancelled();

private:
    QLabel *m_note;
    QPushButton *m_cancel;
};

}  // namespace qm::ui
