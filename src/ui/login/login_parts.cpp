/*
 * Builds three parts of the sign-in form: the address and password fields, a collapsible form for
 * servers typed by hand, and the note shown while the user signs in in a browser. Each widget
 * creates its children once in its constructor and receives its texts later through retranslate,
 * which the owning screen calls again when the language changes. CredentialFields keeps the texts
 * it was given so that later toggles of the password can renew the toggle's text and tooltip.
 * ManualServersForm turns its fields into a services::ManualServers value on request, and
 * BrowserWaitStep only passes its button's click on as cancelled.
 */
#include "ui/login/login_parts.h"

#include "core/theme/theme_tokens.h"
#include "ui/login/login_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/select_field.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::tokens;

CredentialFields::CredentialFields(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(tokens::spaceSm);

    m_emailLabel = new QLabel(this);
    m_emailLabel->setObjectName(QStringLiteral("emailLabel"));
    column->addWidget(m_emailLabel);
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("emailField"));
    // Addresses read left to right in every language.
    m_email->setLayoutDirection(Qt::LeftToRight);
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // The at sign is an action of the address field, so it is drawn inside the field's frame;
    // placeAtSign chooses its side.
    m_atSign = new QAction(m_email);
    m_atSign->setObjectName(QStringLiteral("atSign"));
    placeAtSign();
    m_emailLabel->setBuddy(m_email);
    column->addWidget(m_email);
    column->addSpacing(tokens::spaceSm);

    m_passwordLabel = new QLabel(this);
    m_passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    column->addWidget(m_passwordLabel);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordField"));
    // Starts hidden, in step with m_passwordHidden's initial true.
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_lock = new QAction(m_password);
    m_lock->setObjectName(QStringLiteral("lock"));
    m_password->addAction(m_lock, QLineEdit::LeadingPosition);
    m_togglePassword = new QAction(m_password);
    m_togglePassword->setObjectName(QStringLiteral("togglePassword"));
    m_password->addAction(m_togglePassword, QLineEdit::TrailingPosition);
    // Each click flips the state; setPasswordHidden then swaps the echo mode, the tooltip and the
    // eye.
    connect(m_togglePassword, &QAction::triggered, this, [this] { setPasswordHidden(!m_passwordHidden); });
    m_passwordLabel->setBuddy(m_password);
    column->addWidget(m_password);

    // Enter in the address field only moves on to the password, so a sign-in starts from Enter in
    // the password field alone.
    connect(m_email, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(Qt::TabFocusReason); });
    connect(m_password, &QLineEdit::returnPressed, this, &CredentialFields::submitted);
    // The icons exist from the start; the toggle's text and tooltip stay empty until retranslate
    // supplies m_texts.
    paintIcons();
}

void CredentialFields::placeAtSign() {
    // The field reads left to right in every language, but its icon stands on the interface's leading side,
    // where the password field's lock is.
    m_email->removeAction(m_atSign);
    m_email->addAction(m_atSign,
                       layoutDirection() == Qt::RightToLeft ? QLineEdit::TrailingPosition : QLineEdit::LeadingPosition);
}

void CredentialFields::changeEvent(QEvent *event) {
    // The email field pins its own direction, so only this widget's direction, inherited from the
    // screen, decides the icon's side.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeAtSign();
    QWidget::changeEvent(event);
}

void CredentialFields::retranslate(const l10n::AppLocalizations &texts) {
    // Kept for later toggles, which read the show or hide wording from it each time.
    m_texts = &texts;
    m_emailLabel->setText(texts.emailAddress());
    m_passwordLabel->setText(texts.password());
    // Reapplies the current state only so the toggle gets its wording in the new language.
    setPasswordHidden(m_passwordHidden);
}

void CredentialFields::setPasswordHidden(bool hidden) {
    m_passwordHidden = hidden;
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    if (m_texts) {
        // The tip names what a click will do: while hidden it offers to show.
        const QString tip = hidden ? m_texts->showPassword() : m_texts->hidePassword();
        m_togglePassword->setToolTip(tip);
        m_togglePassword->setText(tip);
    }
    paintIcons();
}

void CredentialFields::paintIcons() {
    // Rebuilt on every toggle although only the eye changes.
    m_atSign->setIcon(login_icons::atSign(QPalette::PlaceholderText));
    m_lock->setIcon(login_icons::lock(QPalette::PlaceholderText));
    // An open eye offers to show the password, a crossed one to hide it again.
    m_togglePassword->setIcon(login_icons::eye(QPalette::PlaceholderText, !m_passwordHidden));
}

ManualServersForm::ManualServersForm(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(tokens::spaceSm);
    m_link = new QPushButton(this);
    m_link->setObjectName(QStringLiteral("otherSettingsLink"));
    m_link->setFlat(true);
    // Enter does not toggle the link; a click or Space does.
    m_link->setAutoDefault(false);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setForegroundRole(QPalette::Link);
    connect(m_link, &QPushButton::clicked, this, [this] { setOpen(!m_open); });
    column->addWidget(m_link, 0, Qt::AlignLeading);

    m_fields = new QWidget(this);
    m_fields->setObjectName(QStringLiteral("manualSettings"));
    buildFields();
    // Closed at first; Tab skips hidden widgets, so focusChain can list these fields anyway.
    m_fields->setVisible(false);
    column->addWidget(m_fields);
}

void ManualServersForm::buildFields() {
    auto *grid = new QGridLayout(m_fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(tokens::spaceSm);
    grid->setVerticalSpacing(tokens::spaceXs);
    // The host column takes the spare width; port and security keep their natural size.
    grid->setColumnStretch(0, 1);

    // Shared by reference with both lambdas, which advance it as they add rows.
    int row = 0;
    // An empty row sets each section apart from the fields above it.
    const auto gap = [&] { grid->setRowMinimumHeight(row++, tokens::spaceSm); };
    // Each server takes four grid rows: gap, title across three columns, labels, fields. With row
    // starting at 0, IMAP gets rows 0 to 3 and SMTP rows 4 to 7.
    const auto addServer = [&](ServerFields &fields, const char *prefix, const QString &example, int port) {
        const QString name = QString::fromLatin1(prefix);
        gap();
        fields.title = new QLabel(m_fields);
        QFont titleFont = fields.title->font();
        titleFont.setBold(true);
        fields.title->setFont(titleFont);
        grid->addWidget(fields.title, row++, 0, 1, 3);
        fields.hostLabel = new QLabel(m_fields);
        fields.portLabel = new QLabel(m_fields);
        fields.securityLabel = new QLabel(m_fields);
        grid->addWidget(fields.hostLabel, row, 0);
        grid->addWidget(fields.portLabel, row, 1);
        grid->addWidget(fields.securityLabel, row++, 2);
        fields.host = new QLineEdit(m_fields);
        fields.host->setObjectName(name + QStringLiteral("Host"));
        // Host names read left to right in every language.
        fields.host->setLayoutDirection(Qt::LeftToRight);
        fields.host->setPlaceholderText(example);
        fields.host->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        fields.port = new QSpinBox(m_fields);
        fields.port->setObjectName(name + QStringLiteral("Port"));
        // Keeps the port within the TCP range; 0 cannot be entered.
        fields.port->setRange(1, 65535);
        fields.port->setValue(port);
        // A port is typed, not stepped through; the arrow keys still step it.
        fields.port->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Each item carries the enum as an int in its data, which servers() and followSecurity
        // cast back.
        fields.security = new SelectField(m_fields);
        fields.security->setObjectName(name + QStringLiteral("Security"));
        // The protocol names are the same in every language; plain text is deliberately not offered.
        fields.security->addItem(QStringLiteral("TLS"), int(domain::ConnectionSecurity::ssl));
        fields.security->addItem(QStringLiteral("STARTTLS"), int(domain::ConnectionSecurity::starttls));
        fields.hostLabel->setBuddy(fields.host);
        fields.portLabel->setBuddy(fields.port);
        fields.securityLabel->setBuddy(fields.security);
        grid->addWidget(fields.host, row, 0);
        grid->addWidget(fields.port, row, 1);
        grid->addWidget(fields.security, row++, 2);
    };
    // The default ports belong to TLS, the first item and so the initial choice.
    addServer(m_imap, "imap", QStringLiteral("imap.example.com"), 993);
    addServer(m_smtp, "smtp", QStringLiteral("smtp.example.com"), 465);
    // Switching the security moves a port still at the usual one to the usual one of the other choice.
    const auto followSecurity = [](ServerFields &fields, int tlsPort, int starttlsPort) {
        QObject::connect(
            fields.security, &QComboBox::currentIndexChanged, fields.port, [&fields, tlsPort, starttlsPort] {
                const bool tls = fields.security->currentData().toInt() == int(domain::ConnectionSecurity::ssl);
                // IMAP at 993 switched to STARTTLS moves to 143; a port typed as 1993 stays as it
                // is.
                if (fields.port->value() == (tls ? starttlsPort : tlsPort)) {
                    fields.port->setValue(tls ? tlsPort : starttlsPort);
                }
            });
    };
    // Needs the pointers that addServer filled in; called before it, security and port would be
    // null.
    followSecurity(m_imap, 993, 143);
    followSecurity(m_smtp, 465, 587);

    gap();
    m_userNameLabel = new QLabel(m_fields);
    grid->addWidget(m_userNameLabel, row++, 0, 1, 3);
    m_userName = new QLineEdit(m_fields);
    m_userName->setObjectName(QStringLiteral("userNameField"));
    m_userName->setLayoutDirection(Qt::LeftToRight);
    m_userName->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_userNameLabel->setBuddy(m_userName);
    // The user-name section takes rows 8 to 10, after its own gap row.
    grid->addWidget(m_userName, row++, 0, 1, 3);
}

void ManualServersForm::setOpen(bool open) {
    m_open = open;
    // Closing only hides the fields; their values stay and return on reopening.
    m_fields->setVisible(open);
    if (open) {
        // Typing starts in the incoming host when the form opens.
        m_imap.host->setFocus(Qt::OtherFocusReason);
    }
}

services::ManualServers ManualServersForm::servers() const {
    const auto endpoint = [](const ServerFields &fields) {
        // Hosts are trimmed of spaces; an empty host stays empty and is passed on as it is.
        return domain::ServerEndpoint{fields.host->text().trimmed(), fields.port->value(),
                                      domain::ConnectionSecurity(fields.security->currentData().toInt())};
    };
    return {endpoint(m_imap), endpoint(m_smtp), m_userName->text().trimmed()};
}

void ManualServersForm::retranslate(const l10n::AppLocalizations &texts) {
    m_link->setText(texts.otherSettings());
    // Both server sections get the same labels and differ only in their titles.
    for (auto [fields, title] : {std::pair{&m_imap, texts.incomingMail()}, std::pair{&m_smtp, texts.outgoingMail()}}) {
        fields->title->setText(title);
        fields->hostLabel->setText(texts.serverHost());
        fields->portLabel->setText(texts.serverPort());
        fields->securityLabel->setText(texts.serverSecurity());
    }
    m_userNameLabel->setText(texts.serverUserName());
}

QList<QWidget *> ManualServersForm::focusChain() const {
    // The fields stay in the list while closed; Tab passes over them because they are hidden.
    return {m_link, m_imap.host, m_imap.port, m_imap.security, m_smtp.host, m_smtp.port, m_smtp.security, m_userName};
}

BrowserWaitStep::BrowserWaitStep(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("browserStep"));
    auto *step = new QVBoxLayout(this);
    step->setContentsMargins(0, tokens::spaceSm, 0, 0);
    step->setSpacing(tokens::spaceXs);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("browserNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    step->addWidget(m_note);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelBrowserButton"));
    // Enter as well as Space clicks the cancel button while it has focus.
    m_cancel->setAutoDefault(true);
    setThemeRole(m_cancel, "outlined");
    connect(m_cancel, &QPushButton::clicked, this, &BrowserWaitStep::cancelled);
    step->addWidget(m_cancel, 0, Qt::AlignHCenter);
}

void BrowserWaitStep::retranslate(const l10n::AppLocalizations &texts) {
    m_note->setText(texts.continueInBrowser());
    m_cancel->setText(texts.cancel());
}

}  // namespace qm::ui
